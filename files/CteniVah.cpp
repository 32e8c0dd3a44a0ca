#include "files/CteniVah.h"

#include <locale.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// strtod/strtof of the "C" locale whatever the process locale is: Qt, for
// one, switches the process to the user's locale, where "0.5" would stop at
// the point.
locale_t localeC() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

bool jeMezera(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool jeCislice(char c) { return c >= '0' && c <= '9'; }
bool jeZnakJmena(char c) { return jeCislice(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// A piece of the input for a message: printable ASCII as it is, other bytes
// as \xNN, at most a few characters.
std::string ukazka(std::string_view s) {
    std::string out;
    const std::size_t n = std::min<std::size_t>(s.size(), 24);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (s.size() > n) out += "…";
    return out;
}

struct Pole {
    const char* jmeno;
    const char* rozmer[2];  // the names the export writes; nullptr: no second dimension
    int velikost[2];
};

const Pole k_pole[] = {
    {"wSkryt", {"k_neur_vstup", "k_neur_skryt"}, {k_neur_vstup, k_neur_skryt}},
    {"wVyst", {"k_neur_skryt", "k_neur_vystup"}, {k_neur_skryt, k_neur_vystup}},
    {"skrytPrahy", {"k_neur_skryt", nullptr}, {k_neur_skryt, 0}},
    {"vystPrahy", {"k_neur_vystup", nullptr}, {k_neur_vystup, 0}},
};

class Cteni {
public:
    explicit Cteni(std::string_view text) : t_(text) {}

    VahyExportu precti() {
        VahyExportu v{};
        definice(k_pole[0], &v.wSkryt[0][0]);
        definice(k_pole[1], &v.wVyst[0][0]);
        definice(k_pole[2], v.skrytPrahy);
        definice(k_pole[3], v.vystPrahy);
        mezery();
        if (p_ < t_.size()) chyba("za definicí vystPrahy následuje ještě „" + ukazka(t_.substr(p_)) + "“");
        return v;
    }

private:
    [[noreturn]] void chyba(const std::string& co) const {
        throw EChybnyExport("řádek " + std::to_string(radek()) + ": " + co);
    }

    int radek() const {
        int r = 1;
        for (std::size_t i = 0; i < p_ && i < t_.size(); ++i) r += t_[i] == '\n';
        return r;
    }

    void mezery() {
        while (p_ < t_.size() && jeMezera(t_[p_])) ++p_;
    }

    bool konec() {
        mezery();
        return p_ >= t_.size();
    }

    // The next word (a name or a number), without moving.
    std::string_view slovo() const {
        std::size_t e = p_;
        while (e < t_.size() && jeZnakJmena(t_[e])) ++e;
        return t_.substr(p_, e - p_);
    }

    // What stands here, for a message.
    std::string tady() const {
        if (p_ >= t_.size()) return "konec souboru";
        const std::string_view s = slovo();
        return "„" + ukazka(s.empty() ? t_.substr(p_, 1) : s) + "“";
    }

    [[noreturn]] void predcasnyKonec(const std::string& kde) const {
        throw EChybnyExport("soubor končí předčasně: " + kde);
    }

    void znak(char c, const std::string& kde) {
        if (konec()) predcasnyKonec(kde + " chybí „" + std::string(1, c) + "“");
        if (t_[p_] != c) chyba(kde + ": místo „" + std::string(1, c) + "“ stojí " + tady());
        ++p_;
    }

    // Consumes c when it stands next.
    bool muze(char c) {
        if (konec() || t_[p_] != c) return false;
        ++p_;
        return true;
    }

    void definice(const Pole& pole, float* cil) {
        const std::string jmeno = pole.jmeno;
        if (konec()) predcasnyKonec("chybí definice " + jmeno);
        if (slovo() != "float") chyba("místo „float " + jmeno + "“ stojí " + tady());
        p_ += 5;
        if (konec()) predcasnyKonec("chybí jméno pole " + jmeno);
        if (slovo() != jmeno) chyba("místo pole " + jmeno + " stojí " + tady());
        p_ += jmeno.size();

        const int rozmeru = pole.rozmer[1] ? 2 : 1;
        std::string napsano, ocekavano;
        bool sedi = true;
        for (int d = 0; d < rozmeru; ++d) {
            znak('[', jmeno);
            mezery();
            const std::string_view s = slovo();
            if (s.empty()) {
                if (p_ >= t_.size()) predcasnyKonec(jmeno + ": chybí rozměr");
                chyba(jmeno + ": místo rozměru stojí " + tady());
            }
            const bool jeJmeno = s == pole.rozmer[d];
            const bool jeCislo = s == std::to_string(pole.velikost[d]);
            sedi = sedi && (jeJmeno || jeCislo);
            napsano += "[" + ukazka(s) + "]";
            ocekavano += "[" + std::string(pole.rozmer[d]) + "]";
            p_ += s.size();
            znak(']', jmeno);
        }
        if (!sedi) chyba(jmeno + ": rozměr " + napsano + ", má být " + ocekavano);
        znak('=', jmeno);

        if (rozmeru == 1) {
            seznam(jmeno, pole.velikost[0], "hodnot", [&](int i) { cil[i] = cislo(Prvek{&jmeno, -1, i}); });
        } else {
            const int sloupcu = pole.velikost[1];
            seznam(jmeno, pole.velikost[0], "řádků", [&](int r) {
                const std::string radek = jmeno + "[" + std::to_string(r) + "]";
                seznam(radek, sloupcu, "hodnot", [&](int i) { cil[r * sloupcu + i] = cislo(Prvek{&jmeno, r, i}); });
            });
        }
        znak(';', jmeno);
    }

    // "{", exactly n items separated by ",", "}"; polozka(i) reads item i.
    // co names the list, jednotka what its items are ("hodnot", "řádků").
    template <class F>
    void seznam(const std::string& co, int n, const char* jednotka, F&& polozka) {
        const std::string pocet = std::string("počet ") + jednotka;
        // Item i is due: the list must go on.
        auto dalsi = [&](int i) {
            if (konec())
                predcasnyKonec("v " + co + " je " + pocet + " jen " + std::to_string(i) + " z " + std::to_string(n));
            if (t_[p_] == '}') chyba(co + ": " + pocet + " je " + std::to_string(i) + ", má být " + std::to_string(n));
        };
        znak('{', co);
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                dalsi(i);
                znak(',', co);
            }
            dalsi(i);
            polozka(i);
        }
        muze(',');  // C allows a comma after the last item
        if (konec()) predcasnyKonec("na konci " + co + " chybí „}“");
        if (t_[p_] != '}') chyba(co + ": " + pocet + " je větší než " + std::to_string(n));
        ++p_;
    }

    // An element's name for a message ("wSkryt[3][12]"), made only when needed.
    struct Prvek {
        const std::string* pole;
        int radek;  // -1 in a one-dimensional array
        int index;
        std::string text() const {
            return *pole + (radek >= 0 ? "[" + std::to_string(radek) + "]" : "") + "[" + std::to_string(index) + "]";
        }
    };

    // A C decimal constant with an optional sign (unary minus or plus, white
    // space allowed after it): an integer, or a floating constant with an
    // optional f suffix.
    float cislo(const Prvek& prvek) {
        const bool zaporne = znamenko(prvek);
        const Konstanta k = konstanta();
        if (!k.dobra) neniCislo(prvek, k.zacatek);
        p_ = k.za;
        return hodnota(prvek, std::string(t_.substr(k.zacatek, k.konec - k.zacatek)), k, zaporne);
    }

    // Consumes a sign; true for a minus.
    bool znamenko(const Prvek& prvek) {
        if (t_[p_] != '-' && t_[p_] != '+') return false;
        const bool zaporne = t_[p_] == '-';
        ++p_;
        if (konec()) predcasnyKonec(prvek.text() + ": za znaménkem chybí číslo");
        return zaporne;
    }

    // The constant that starts at p_, without moving: its text from zacatek
    // to konec (without the suffix), the token's end za.
    struct Konstanta {
        std::size_t zacatek, konec, za;
        bool plovouci = false;   // a point or an exponent: a floating constant
        bool jakoFloat = false;  // with the f suffix
        bool dobra = false;
    };
    Konstanta konstanta() const {
        Konstanta k;
        k.zacatek = p_;
        std::size_t e = p_;
        int cislic = cislice(e);
        if (e < t_.size() && t_[e] == '.') {
            k.plovouci = true;
            ++e;
            cislic += cislice(e);
        }
        k.dobra = cislic > 0;
        if (k.dobra && e < t_.size() && (t_[e] == 'e' || t_[e] == 'E')) {
            k.plovouci = true;
            ++e;
            if (e < t_.size() && (t_[e] == '+' || t_[e] == '-')) ++e;
            k.dobra = cislice(e) > 0;
        }
        k.konec = e;
        if (k.dobra && k.plovouci && e < t_.size() && (t_[e] == 'f' || t_[e] == 'F')) {
            k.jakoFloat = true;
            ++e;
        }
        // The token must end here: a letter, digit or point right after it
        // would make another token in C.
        if (k.dobra && e < t_.size() && (jeZnakJmena(t_[e]) || t_[e] == '.')) k.dobra = false;
        k.za = e;
        return k;
    }

    // Moves e past the decimal digits there; how many.
    int cislice(std::size_t& e) const {
        int n = 0;
        while (e < t_.size() && jeCislice(t_[e])) ++e, ++n;
        return n;
    }

    // The word from zacatek up to the next space or separator, in the message.
    [[noreturn]] void neniCislo(const Prvek& prvek, std::size_t zacatek) const {
        std::size_t z = zacatek;
        while (z < t_.size() && !jeMezera(t_[z]) && t_[z] != ',' && t_[z] != '}' && t_[z] != ';') ++z;
        if (z == zacatek) ++z;
        chyba(prvek.text() + ": „" + ukazka(t_.substr(zacatek, z - zacatek)) + "“ není číslo");
    }

    // The value of the constant, with its sign. As a C compiler: an
    // integer constant is an integer, negated as one (so -0 is +0) and
    // converted to float; a floating constant without a suffix is a double,
    // which the initialisation converts to float; with f it is a float.
    float hodnota(const Prvek& prvek, const std::string& text, const Konstanta& k, bool zaporne) const {
        auto mimoRozsah = [&] { chyba(prvek.text() + ": " + text + " je mimo rozsah typu float"); };
        if (!k.plovouci) {
            errno = 0;
            const long long i = std::strtoll(text.c_str(), nullptr, 10);
            if (errno == ERANGE) mimoRozsah();
            return static_cast<float>(zaporne ? -i : i);
        }
        float f;
        if (k.jakoFloat) {
            f = strtof_l(text.c_str(), nullptr, localeC());
        } else {
            const double d = strtod_l(text.c_str(), nullptr, localeC());
            // From the midpoint between the largest float and 2^128 on, the
            // conversion gives infinity.
            if (!(std::fabs(d) < 0x1.ffffffp127)) mimoRozsah();
            f = static_cast<float>(d);
        }
        if (std::isinf(f)) mimoRozsah();
        return zaporne ? -f : f;
    }

    std::string_view t_;
    std::size_t p_ = 0;
};

}  // namespace

VahyExportu ctiVahy(std::string_view text) { return Cteni(text).precti(); }

VahyExportu nactiVahy(const std::string& soubor) {
    auto chyba = [&](const std::string& proc) -> EFOpenError {
        return EFOpenError("soubor „" + soubor + "“ nelze číst: " + proc);
    };
    // The system's refusal, its parts kept for a caller that words it itself.
    auto systemova = [&](int e) -> EFOpenError {
        return EFOpenError("soubor „" + soubor + "“ nelze číst: " + std::strerror(e),
                           FileFailure{FileAction::Read, FileCause::System, e, soubor, {}, 0});
    };
    // Non-blocking, so a FIFO or a device is refused instead of waited on.
    const int fd = ::open(soubor.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw systemova(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        throw systemova(e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            throw EFOpenError(chyba("je to složka").Message(),
                              FileFailure{FileAction::Read, FileCause::System, EISDIR, soubor, {}, 0});
        throw EFOpenError(chyba("není to obyčejný soubor").Message(),
                          FileFailure{FileAction::Read, FileCause::NotARegularFile, 0, soubor, {}, 0});
    }
    if (static_cast<unsigned long long>(st.st_size) > k_nejvetsiExport) {
        ::close(fd);
        throw chyba("je příliš velký (" + std::to_string(st.st_size) + " bajtů) na export vah");
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            throw systemova(e);
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (text.size() > k_nejvetsiExport) {
            ::close(fd);
            throw chyba("je příliš velký na export vah");
        }
    }
    ::close(fd);
    return ctiVahy(text);
}

VahyExportu vahySite(const NeuronovaSit& sit) {
    VahyExportu v;
    std::memcpy(v.wSkryt, sit.wSkryt, sizeof v.wSkryt);
    std::memcpy(v.wVyst, sit.wVyst, sizeof v.wVyst);
    std::memcpy(v.skrytPrahy, sit.skrytPrahy, sizeof v.skrytPrahy);
    std::memcpy(v.vystPrahy, sit.vystPrahy, sizeof v.vystPrahy);
    return v;
}

void pouzijVahy(const VahyExportu& v, NeuronovaSit& sit) {
    std::memcpy(sit.wSkryt, v.wSkryt, sizeof sit.wSkryt);
    std::memcpy(sit.wVyst, v.wVyst, sizeof sit.wVyst);
    std::memcpy(sit.skrytPrahy, v.skrytPrahy, sizeof sit.skrytPrahy);
    std::memcpy(sit.vystPrahy, v.vystPrahy, sizeof sit.vystPrahy);
}
