#pragma once
// Names for the cases of a parameterised test, as GoogleTest takes them:
// the letters and digits of the case's own `name`.
//
//   INSTANTIATE_TEST_SUITE_P(Cases, StampTiming, testing::ValuesIn(stampCases), NamedByField());
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace fuzzmoor::test {

inline std::string caseName(std::string_view text) {
    std::string name;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

/// Names each case by its `name` field.
struct NamedByField {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.name);
    }
};

}  // namespace fuzzmoor::test
