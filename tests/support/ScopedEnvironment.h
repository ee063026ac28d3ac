#pragma once
// Sets or clears an environment variable for one test, and puts it back.
#include <cstdlib>
#include <optional>
#include <string>

namespace fuzzmoor::test {

class ScopedEnvironment {
public:
    /// A null `value` clears the variable.
    ScopedEnvironment(const char* name, const char* value) : _name(name) {
        if (const char* old = std::getenv(name)) _old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (_old)
            ::setenv(_name, _old->c_str(), 1);
        else
            ::unsetenv(_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* _name;
    std::optional<std::string> _old;
};

}  // namespace fuzzmoor::test
