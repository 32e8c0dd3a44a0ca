// A small strict JSON reader for checking what the command line prints:
// it refuses anything that is not JSON, so a test of the output's keys and
// values also proves the output parses.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace clitest {

struct Json {
    enum Druh { nic, pravda, cislo, text, pole, objekt } druh = nic;
    double c = 0;
    std::string t;
    std::vector<Json> prvky;
    std::vector<std::pair<std::string, Json>> cleny;  // in the order written

    const Json& operator[](const std::string& klic) const;
    const Json& operator[](std::size_t i) const { return prvky.at(i); }
    std::vector<std::string> klice() const;
};

// Throws std::runtime_error with the offset of the first fault.
Json ctiJson(const std::string& s);

}  // namespace clitest
