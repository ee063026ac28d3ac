#pragma once
// Runs a scope under German number formatting, as a user's desktop may: the C
// locale (setlocale, LC_ALL) and the C++ global locale both become
// "de_DE.UTF-8", so "%f", printf-style formatting and iostreams write a comma.
// The build generates the locale into the build folder (no root needed) and
// the fixture points LOCPATH there, so the tests don't depend on which locales
// the machine happens to have.
//
//   TEST(Formatting, IgnoresTheLocale) {
//       const GermanLocale german;  // fails the test if the locale can't be set
//       EXPECT_EQ(format(0.5), "0.500");
//   }
//
// A test that cannot switch fails rather than skips: it would otherwise pass
// without ever having checked anything.
#include <locale>
#include <string>

namespace fuzzmoor::test {

class GermanLocale {
public:
    static constexpr const char* name = "de_DE.UTF-8";

    GermanLocale();
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    /// True when both locales were switched (otherwise the test has failed).
    bool active() const { return _active; }
    /// Where the build generated the locale.
    static std::string localeFolder();

private:
    std::string _previousC;
    std::locale _previousCpp;
    bool _active = false;
};

}  // namespace fuzzmoor::test
