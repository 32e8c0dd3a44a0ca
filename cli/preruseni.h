// Ctrl-C while a command that can stop cleanly runs: the first SIGINT only
// sets a flag the command watches; a second one ends the program as usual.
#pragma once

#include <atomic>
#include <csignal>

class ZachyceniPreruseni {
public:
    // Catches SIGINT from now on, until the object goes.
    ZachyceniPreruseni();
    ~ZachyceniPreruseni();
    ZachyceniPreruseni(const ZachyceniPreruseni&) = delete;
    ZachyceniPreruseni& operator=(const ZachyceniPreruseni&) = delete;

    static const std::atomic<bool>& priznak();

private:
    struct sigaction puvodni_;
};
