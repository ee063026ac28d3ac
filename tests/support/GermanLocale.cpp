#include "tests/support/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <stdexcept>

namespace fuzzmoor::test {

std::string GermanLocale::localeFolder() { return FUZZMOOR_TEST_LOCALE_DIR; }

GermanLocale::GermanLocale() : _previousCpp(std::locale()) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    _previousC = previous != nullptr ? previous : "C";
    // glibc reads LOCPATH at every setlocale and newlocale, so setting it here
    // is enough; a locale of that name installed system-wide is shadowed.
    ::setenv("LOCPATH", FUZZMOOR_TEST_LOCALE_DIR, 1);
    if (std::setlocale(LC_ALL, name) == nullptr) {
        ADD_FAILURE() << "cannot set the C locale " << name << " from " << FUZZMOOR_TEST_LOCALE_DIR
                      << " (is the build's localedef step missing?)";
        return;
    }
    try {
        // A named global locale also sets the C locale to the same name.
        std::locale::global(std::locale(name));
    } catch (const std::runtime_error& error) {
        std::setlocale(LC_ALL, _previousC.c_str());
        ADD_FAILURE() << "cannot make the C++ locale " << name << ": " << error.what();
        return;
    }
    _active = true;
}

GermanLocale::~GermanLocale() {
    std::locale::global(_previousCpp);
    std::setlocale(LC_ALL, _previousC.c_str());
}

}  // namespace fuzzmoor::test
