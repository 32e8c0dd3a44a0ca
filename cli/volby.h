// The option parser every command shares: "--name value", "--name=value",
// "-x value", flags, "--" before operands that start with "-", and the help
// text made from the same table.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/rtl.h"

// A command line that does not fit the command: the message says what is
// wrong; the program adds where to find help and ends with exit code 2.
class EChybaPouziti : public Exception {
public:
    using Exception::Exception;
};

struct Volba {
    const char* nazev;    // "seed" for --seed
    char kratka;          // 'o' for -o, 0 for none
    const char* hodnota;  // the value's name in the help ("S"), nullptr for a flag
    const char* popis;    // one line of help
};

class Volby {
public:
    // Throws EChybaPouziti for an unknown option or a missing value.
    // "-h"/"--help" is known to every command.
    Volby(const std::vector<Volba>& tabulka, const std::vector<std::string>& argumenty);

    bool napoveda() const { return napoveda_; }
    bool ma(const std::string& nazev) const { return hodnoty_.count(nazev) > 0; }
    // The value given last; vychozi when the option was not given.
    std::string text(const std::string& nazev, const std::string& vychozi = "") const;
    // A whole number in [min, max]; EChybaPouziti naming the option otherwise.
    long long cele(const std::string& nazev, long long vychozi, long long min, long long max) const;
    // A finite decimal number ("." or "," as the decimal mark) in [min, max].
    double realne(const std::string& nazev, double vychozi, double min, double max) const;
    const std::vector<std::string>& operandy() const { return operandy_; }

private:
    std::map<std::string, std::string> hodnoty_;
    std::vector<std::string> operandy_;
    bool napoveda_ = false;
};

// The options part of a command's help, one option a line.
std::string napovedaVoleb(const std::vector<Volba>& tabulka);
