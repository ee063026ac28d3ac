#pragma once
// Points this process's JACK clients at another server for a scope, and
// never lets libjack start one of its own.
#include <cstdlib>
#include <optional>
#include <string>

namespace fuzzmoor::test {

class JackServerEnvironment {
public:
    explicit JackServerEnvironment(const std::string& server) {
        if (const char* value = std::getenv("JACK_DEFAULT_SERVER")) _previous = value;
        ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
    }
    ~JackServerEnvironment() {
        if (_previous)
            ::setenv("JACK_DEFAULT_SERVER", _previous->c_str(), 1);
        else
            ::unsetenv("JACK_DEFAULT_SERVER");
    }
    JackServerEnvironment(const JackServerEnvironment&) = delete;
    JackServerEnvironment& operator=(const JackServerEnvironment&) = delete;

private:
    std::optional<std::string> _previous;
};

}  // namespace fuzzmoor::test
