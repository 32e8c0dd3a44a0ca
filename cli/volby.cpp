/*
 * Parses a command's words against its option table and prints help from the same table. The
 * constructor sorts the words into operands and values kept as text under the option's long name,
 * whichever form was typed. Conversion waits until a command asks through cele or realne, so a
 * malformed number is reported only then. Errors are thrown as EChybaPouziti.
 */
#include "cli/volby.h"

#include <locale.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// A nonzero kratka searches by letter alone and ignores nazev; with 0 the name decides.
const Volba* najdi(const std::vector<Volba>& tabulka, const std::string& nazev, char kratka) {
    // A one-letter name has only its short form.
    for (const Volba& v : tabulka)
        if ((kratka && v.kratka == kratka) || (!kratka && nazev.size() > 1 && nazev == v.nazev)) return &v;
    return nullptr;
}

}  // namespace

Volby::Volby(const std::vector<Volba>& tabulka, const std::vector<std::string>& argumenty) {
    bool jenOperandy = false;
    for (std::size_t i = 0; i < argumenty.size(); ++i) {
        const std::string& a = argumenty[i];
        // A lone "-" is an operand. A word such as "-5" is taken for an option unless "--" came
        // before it.
        if (jenOperandy || a.size() < 2 || a[0] != '-') {
            operandy_.push_back(a);
            continue;
        }
        if (a == "--") {
            jenOperandy = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            // Parsing goes on after a help option, so an unknown option later in the line still
            // throws.
            napoveda_ = true;
            continue;
        }
        const Volba* v = nullptr;
        std::string jmeno, hodnota;
        bool maHodnotu = false;
        if (a[1] == '-') {
            const std::size_t rovno = a.find('=');
            jmeno = a.substr(2, rovno == std::string::npos ? std::string::npos : rovno - 2);
            if (rovno != std::string::npos) {
                hodnota = a.substr(rovno + 1);
                maHodnotu = true;
            }
            v = najdi(tabulka, jmeno, 0);
            if (!v) throw EChybaPouziti("neznámá volba --" + jmeno);
        } else {
            v = najdi(tabulka, "", a[1]);
            if (!v) throw EChybaPouziti("neznámá volba " + a.substr(0, 2));
            jmeno = v->nazev;
            // The rest of the word is the value, "-ofile" giving "file". Flags therefore cannot be
            // joined: "-ab" with a flag a is refused below as a flag with a value.
            if (a.size() > 2) {
                hodnota = a.substr(2);
                maHodnotu = true;
            }
        }
        const std::string ukaz = v->kratka && a[1] != '-' ? std::string("-") + v->kratka : "--" + jmeno;
        if (!v->hodnota) {
            if (maHodnotu) throw EChybaPouziti("volba " + ukaz + " nemá hodnotu");
            hodnoty_[jmeno] = "";
            continue;
        }
        if (!maHodnotu) {
            if (i + 1 >= argumenty.size()) throw EChybaPouziti("volbě " + ukaz + " chybí hodnota " + v->hodnota);
            // The next word is taken whatever it starts with, so "--seed -5" gives -5.
            hodnota = argumenty[++i];
        }
        hodnoty_[jmeno] = hodnota;
    }
}

std::string Volby::text(const std::string& nazev, const std::string& vychozi) const {
    const auto it = hodnoty_.find(nazev);
    return it == hodnoty_.end() ? vychozi : it->second;
}

long long Volby::cele(const std::string& nazev, long long vychozi, long long min, long long max) const {
    const auto it = hodnoty_.find(nazev);
    if (it == hodnoty_.end()) return vychozi;
    const std::string& s = it->second;
    const std::string chyba = "--" + nazev + ": „" + s + "“ ";
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i == s.size()) throw EChybaPouziti(chyba + "není celé číslo");
    // strtoll would skip leading spaces and stop quietly at the first other character, so the
    // digits are checked beforehand.
    for (std::size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') throw EChybaPouziti(chyba + "není celé číslo");
    // strtoll sets errno only on failure. Without clearing it an old ERANGE would refuse a good
    // number; without testing it an overflow, clamped to the type's limit, could pass when max is
    // that limit.
    errno = 0;
    const long long x = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE || x < min || x > max)
        throw EChybaPouziti(chyba + "je mimo rozsah " + std::to_string(min) + " až " + std::to_string(max));
    return x;
}

double Volby::realne(const std::string& nazev, double vychozi, double min, double max) const {
    const auto it = hodnoty_.find(nazev);
    if (it == hodnoty_.end()) return vychozi;
    std::string s = it->second;
    // Built before the marks are changed, so the message quotes what the user typed.
    const std::string chyba = "--" + nazev + ": „" + s + "“ ";
    // A Czech user writes 0,5; both marks mean the same here.
    for (char& c : s)
        if (c == ',') c = '.';
    // strtod also accepts "inf", "nan" and hexadecimal. The permitted characters and the need for
    // a digit keep those out, as well as a lone "." or "e".
    bool cislic = false, dobre = !s.empty();
    for (std::size_t j = 0; j < s.size() && dobre; ++j) {
        const char c = s[j];
        if (c >= '0' && c <= '9') cislic = true;
        else if (!(c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) dobre = false;
    }
    // The locale is made once and fixes "." as the mark, whatever locale the program runs in.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* konec = nullptr;
    const double x = dobre && cislic ? strtod_l(s.c_str(), &konec, c) : 0.0;
    // "1.2.3" passes the character check but stops strtod at the second point, and "1e999" becomes
    // infinite; both end here.
    if (!dobre || !cislic || !konec || *konec != '\0' || !std::isfinite(x)) throw EChybaPouziti(chyba + "není číslo");
    if (x < min || x > max) throw EChybaPouziti(chyba + "je mimo rozsah " + FloatToStr(min) + " až " + FloatToStr(max));
    return x;
}

std::string napovedaVoleb(const std::vector<Volba>& tabulka) {
    std::vector<std::string> leve;
    std::size_t sirka = 0;
    // The left column: "  -s, --seed S" with both forms, "      --seed S" without a letter, so
    // that the long names line up.
    auto vlevo = [](const Volba& v) {
        std::string s = "  ";
        // A one-letter name is only the short option ("-o").
        const bool jenKratka = v.kratka && std::string(v.nazev).size() == 1;
        s += v.kratka ? std::string("-") + v.kratka + (jenKratka ? "" : ", ") : "    ";
        if (!jenKratka) s += "--" + std::string(v.nazev);
        if (v.hodnota) s += " " + std::string(v.hodnota);
        return s;
    };
    // Columns by the characters shown, not bytes ("SLOŽKA").
    auto znaku = [](const std::string& t) {
        std::size_t n = 0;
        for (unsigned char c : t) n += (c & 0xC0) != 0x80;
        return n;
    };
    for (const Volba& v : tabulka) sirka = std::max(sirka, znaku(vlevo(v)));
    const Volba napoveda{"help", 'h', nullptr, "tato nápověda"};
    sirka = std::max(sirka, znaku(vlevo(napoveda)));
    std::string out;
    auto radek = [&](const Volba& v) {
        std::string l = vlevo(v);
        // With "  -s, --seed S" the widest at 14 characters, "  -h, --help" has 12 and gets 14 + 2
        // - 12 = 4 spaces, which leaves at least two before any description.
        l.append(sirka + 2 - znaku(l), ' ');
        out += l + v.popis + "\n";
    };
    for (const Volba& v : tabulka) radek(v);
    radek(napoveda);
    return out;
}
