// libFuzzer target: nettrain-cli's option parser. The bytes are the
// arguments, NUL between them. A command line is refused with a usage error
// or parsed; what was parsed, written again in one plain form ("--name=V",
// "-x V", "--" before the operands), parses to the same; numbers are in
// their range or refused with a usage error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/volby.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_volby: %s\n", what);
        std::abort();
    }
}

// As the commands' tables have them: long and short, values and flags, a one-letter name.
const std::vector<Volba> k_tabulka = {
    {"o", 'o', "SOUBOR", "výstup"}, {"seed", 0, "S", "seed"},        {"rate", 'r', "R", "krok"},
    {"json", 0, nullptr, "JSON"},   {"quiet", 'q', nullptr, "tiše"}, {"log", 0, "SOUBOR", "záznam"},
};

struct Rozbor {
    std::vector<std::optional<std::string>> hodnoty;  // per option, when given
    std::vector<std::string> operandy;
    bool napoveda;
};

Rozbor rozbor(const Volby& v) {
    Rozbor r{{}, v.operandy(), v.napoveda()};
    for (const Volba& o : k_tabulka)
        r.hodnoty.push_back(v.ma(o.nazev) ? std::optional<std::string>(v.text(o.nazev)) : std::nullopt);
    return r;
}

// The command line in one plain form.
std::vector<std::string> znovu(const Rozbor& r) {
    std::vector<std::string> a;
    if (r.napoveda) a.push_back("--help");
    for (std::size_t i = 0; i < k_tabulka.size(); ++i) {
        const Volba& o = k_tabulka[i];
        if (!r.hodnoty[i]) continue;
        const std::string& hodnota = *r.hodnoty[i];
        const bool jenKratka = std::string(o.nazev).size() == 1;
        if (!o.hodnota) {
            check(hodnota.empty(), "a flag with a value");
            a.push_back(jenKratka ? std::string("-") + o.kratka : "--" + std::string(o.nazev));
        } else if (jenKratka) {
            a.push_back(std::string("-") + o.kratka);
            a.push_back(hodnota);
        } else {
            a.push_back("--" + std::string(o.nazev) + "=" + hodnota);
        }
    }
    a.push_back("--");
    a.insert(a.end(), r.operandy.begin(), r.operandy.end());
    return a;
}

void cisla(const Volby& v) {
    for (const Volba& o : k_tabulka) {
        if (!o.hodnota) continue;
        try {
            const long long x = v.cele(o.nazev, 7, -1000, 1000000);
            check(v.ma(o.nazev) ? x >= -1000 && x <= 1000000 : x == 7, "a whole number out of its range");
        } catch (const EChybaPouziti& e) {
            check(v.ma(o.nazev) && !e.Message().empty(), "a whole number refused without cause");
        }
        try {
            const double x = v.realne(o.nazev, 0.5, 0.0, 1.0);
            check(std::isfinite(x) && x >= 0.0 && x <= 1.0, "a number out of its range");
        } catch (const EChybaPouziti& e) {
            check(v.ma(o.nazev) && !e.Message().empty(), "a number refused without cause");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> argumenty;
    if (size > 0) {
        argumenty.emplace_back();
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0) argumenty.emplace_back();
            else argumenty.back() += static_cast<char>(data[i]);
        }
    }
    Rozbor r;
    try {
        const Volby v(k_tabulka, argumenty);
        r = rozbor(v);
        cisla(v);
    } catch (const EChybaPouziti& e) {
        check(!e.Message().empty(), "a usage error without a message");
        return 0;
    }
    const Volby w(k_tabulka, znovu(r));
    const Rozbor s = rozbor(w);
    check(s.hodnoty == r.hodnoty && s.operandy == r.operandy && s.napoveda == r.napoveda,
          "written again, the command line parses to something else");
    check(!napovedaVoleb(k_tabulka).empty(), "no help");
    return 0;
}
