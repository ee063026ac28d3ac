#pragma once
// A JACK server of a test's own, on the dummy driver at the period the test
// needs, under a name nobody else uses; stopped when the object goes. Like the
// test command's server it runs synchronously and without real-time priority,
// so a loaded machine makes clients late rather than dropping their audio.
#include "tests/FuzzmoorBuilder/ChildProcess.h"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace fuzzmoor::test {

class JackTestServer {
public:
    explicit JackTestServer(std::uint32_t period, std::uint32_t rate = 48000)
        : _name("fuzzmoor-" + std::to_string(period) + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(std::random_device{}())) {
        _jackd = std::make_unique<ChildProcess>(ChildProcess::Options{
            .program = "jackd",
            .arguments = {"-n", _name, "--no-realtime", "--sync", "--timeout", "2000", "-d", "dummy", "-r",
                          std::to_string(rate), "-p", std::to_string(period)}});
        ChildProcess wait({.program = "jack_wait", .arguments = {"-s", _name, "-w", "-t", "30"}});
        _ready = wait.waitForExit() == 0;
    }
    ~JackTestServer() {
        _jackd->sendSignal(SIGTERM);
        _jackd->waitForExit();
    }
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    const std::string& name() const { return _name; }
    /// Whether it answered; a test that needs it fails when it did not.
    bool isReady() const { return _ready; }

private:
    std::string _name;
    std::unique_ptr<ChildProcess> _jackd;
    bool _ready = false;
};

}  // namespace fuzzmoor::test
