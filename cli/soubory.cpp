/*
 * Saves bytes to a file, checks a command's output names against the disk, and turns English error
 * messages into Czech. overVystupy puts an output through overZapis for writability, then compares
 * its totoznost with those of the inputs and of the outputs accepted before it; the first failure
 * leaves as EFCreateError. textChyby words an errno in Czech, and ceskaZprava finds the errno
 * behind an English text so that both draw on the same table. The checks create nothing and keep
 * no changeable state between calls.
 */
#include "cli/soubory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/TStrings.h"

void ulozSoubor(const std::string& soubor, const std::string& bajty) {
    TStrings t;
    t.SetText(bajty);
    t.SaveToFile(soubor);
}

// Tests only that the name is not a folder and that its folder exists; permissions are left to
// overZapis. A name without a slash lies in the current folder, so there is nothing more to look
// up.
void overCil(const std::string& soubor, const char* coToJe) {
    struct stat st {};
    if (::stat(soubor.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw EFCreateError(std::string(coToJe) + " „" + soubor + "“ nelze zapsat: je to složka");
    const std::size_t lomitko = soubor.find_last_of('/');
    if (lomitko == std::string::npos) return;
    // For "/a.h" the slash is at 0 and the cut would give an empty name, which stat refuses; the
    // root has to be put in by hand.
    const std::string slozka = lomitko == 0 ? "/" : soubor.substr(0, lomitko);
    if (::stat(slozka.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EFCreateError(std::string(coToJe) + " „" + soubor + "“ nelze zapsat: složka „" + slozka + "“ neexistuje");
}

namespace {

std::string slozkaSouboru(const std::string& soubor) {
    const std::size_t lomitko = soubor.find_last_of('/');
    if (lomitko == std::string::npos) return ".";
    return lomitko == 0 ? "/" : soubor.substr(0, lomitko);
}

std::string jmenoSouboru(const std::string& soubor) {
    const std::size_t lomitko = soubor.find_last_of('/');
    return lomitko == std::string::npos ? soubor : soubor.substr(lomitko + 1);
}

// What a file is, for comparing: an existing regular file by its device and
// inode, a file yet to be made by its folder's and its own name. Devices
// and pipes compare with nothing (two logs into /dev/null are fine).
struct Totoznost {
    // Stays false for a device, a pipe or a name whose folder cannot be found either; such an
    // identity is unequal even to itself.
    bool porovnat = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string jmeno;  // for a file yet to be made
    bool operator==(const Totoznost& o) const {
        return porovnat && o.porovnat && dev == o.dev && ino == o.ino && jmeno == o.jmeno;
    }
};

// stat follows links, so a link and its target give the same device and inode. "a.h" and "./a.h",
// neither existing yet, both give the current folder's inode with the name "a.h" and so compare
// equal. A missing input is identified the same way, so an output of that name is still refused.
Totoznost totoznost(const std::string& soubor) {
    Totoznost t;
    struct stat st {};
    if (::stat(soubor.c_str(), &st) == 0) {
        t.porovnat = S_ISREG(st.st_mode);
        t.dev = st.st_dev;
        t.ino = st.st_ino;
        return t;
    }
    if (::stat(slozkaSouboru(soubor).c_str(), &st) == 0) {
        t.porovnat = true;
        t.dev = st.st_dev;
        t.ino = st.st_ino;
        t.jmeno = jmenoSouboru(soubor);
    }
    return t;
}

[[noreturn]] void nelze(const Vystup& v, const std::string& proc) {
    throw EFCreateError(std::string(v.coToJe) + " „" + v.soubor + "“ nelze zapsat: " + proc);
}

void overZapis(const Vystup& v) {
    overCil(v.soubor, v.coToJe);
    struct stat st {};
    if (::stat(v.soubor.c_str(), &st) == 0) {
        // AT_EACCESS asks with the effective user and group, the ones a later open is judged by;
        // plain access would use the real ones.
        if (::faccessat(AT_FDCWD, v.soubor.c_str(), W_OK, AT_EACCESS) != 0) nelze(v, textChyby(errno));
        return;
    }
    // errno is still that of the stat above. ENOENT alone means a file yet to be made; any other
    // error leaves the target unknown and is reported.
    if (errno != ENOENT) nelze(v, textChyby(errno));
    const std::string slozka = slozkaSouboru(v.soubor);
    // Adding an entry to a folder needs both write and search permission on it.
    if (::faccessat(AT_FDCWD, slozka.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        nelze(v, "do složky „" + slozka + "“ nelze přidat soubor (" + textChyby(errno) + ")");
}

}  // namespace

void overVystupy(const std::vector<Vystup>& vystupy, const std::vector<std::string>& vstupy) {
    // Points into `vystupy`, which outlives this list. An output joins only after its own
    // comparisons, so it never meets itself, and of two clashing outputs the later one is
    // reported.
    std::vector<std::pair<const Vystup*, Totoznost>> videne;
    for (const Vystup& v : vystupy) {
        if (v.soubor.empty()) continue;
        overZapis(v);
        const Totoznost t = totoznost(v.soubor);
        for (const std::string& vstup : vstupy)
            if (!vstup.empty() && totoznost(vstup) == t)
                nelze(v, "je to tentýž soubor jako vstup „" + vstup + "“, který by přepsal");
        for (const auto& [jiny, tj] : videne)
            if (tj == t) nelze(v, "je to tentýž soubor jako " + std::string(jiny->coToJe) + " „" + jiny->soubor + "“");
        videne.emplace_back(&v, t);
    }
}

std::string textChyby(int chyba) {
    switch (chyba) {
    case EPERM: return "operace není povolena";
    case ENOENT: return "soubor nebo složka neexistuje";
    case EIO: return "chyba vstupu nebo výstupu";
    case ENXIO: return "zařízení nebo adresa neexistuje";
    case EBADF: return "chybný popisovač souboru";
    case EAGAIN: return "prostředek je dočasně nedostupný";
    case ENOMEM: return "nedostatek paměti";
    case EACCES: return "přístup odepřen";
    case EBUSY: return "zařízení nebo prostředek je zaneprázdněn";
    case EEXIST: return "soubor už existuje";
    case EXDEV: return "odkaz mezi zařízeními";
    case ENODEV: return "zařízení neexistuje";
    case ENOTDIR: return "není to složka";
    case EISDIR: return "je to složka";
    case EINVAL: return "neplatný argument";
    case ENFILE: return "v systému je otevřeno příliš mnoho souborů";
    case EMFILE: return "příliš mnoho otevřených souborů";
    case ETXTBSY: return "textový soubor je používán";
    case EFBIG: return "soubor je příliš velký";
    case ENOSPC: return "na zařízení nezbývá místo";
    case ESPIPE: return "neplatné posunutí";
    case EROFS: return "systém souborů je jen pro čtení";
    case EMLINK: return "příliš mnoho odkazů";
    case EPIPE: return "roura je přerušena";
    case ENAMETOOLONG: return "název souboru je příliš dlouhý";
    case ENOTEMPTY: return "složka není prázdná";
    case ELOOP: return "příliš mnoho úrovní symbolických odkazů";
    case EDQUOT: return "překročena disková kvóta";
    case EINTR: return "přerušené volání systému";
    case ETIMEDOUT: return "vypršel časový limit";
    default: break;
    }
    // A GNU extension that gives the symbol, such as "ECONNREFUSED", or null for a number it does
    // not know; then the number itself is printed.
    const char* jmeno = ::strerrorname_np(chyba);
    return std::string("systémová chyba ") + (jmeno ? jmeno : std::to_string(chyba));
}

namespace {

// The errno whose English text (as the file layer writes it) is `text`.
int chybaZTextu(const std::string& text) {
    // The standard library offers no way from text to number, so each candidate's message is
    // compared in turn. Linux error numbers lie below 200, and 0 is free to mean no match.
    for (int e = 1; e < 200; ++e)
        if (std::error_code(e, std::generic_category()).message() == text) return e;
    return 0;
}

std::string duvod(const std::string& text) {
    if (text == "It is not a regular file") return "není to obyčejný soubor";
    if (text == "Another save of the file is under way") return "soubor právě ukládá jiný program";
    // The opening is 18 characters and the ending " MB" is 3, so more than 21 leaves at least one
    // for the number: "It is larger than 64 MB" has 23, and the 2 from position 18 are "64".
    if (text.rfind("It is larger than ", 0) == 0 && text.size() > 21)
        return "je větší než " + text.substr(18, text.size() - 18 - 3) + " MB";
    if (const int e = chybaZTextu(text)) return textChyby(e);
    return text;
}

// "'x' is not a valid integer value" → "„x“ není platné celé číslo".
bool prevod(const std::string& z, std::string& cesky) {
    static const std::string konec = "' is not a valid integer value";
    // The length test comes first because it keeps z[0] and the subtraction in compare within
    // range. `konec` begins with the closing quote, so an empty value, "''" and the rest, still
    // passes and gives empty Czech quotes.
    if (z.size() < konec.size() + 1 || z[0] != '\'' || z.compare(z.size() - konec.size(), konec.size(), konec) != 0)
        return false;
    cesky = "„" + z.substr(1, z.size() - 1 - konec.size()) + "“ není platné celé číslo";
    return true;
}

}  // namespace

// Tries the narrowest form first: a whole conversion message, then a file message with its names,
// then a known error text after the last colon. What fits none comes back unchanged.
std::string ceskaZprava(const std::string& z) {
    std::string c;
    if (prevod(z, c)) return c;
    // Cannot <verb> file "A"[ for/with "B"]. Reason
    struct Tvar {
        const char* zacatek;
        // Holds the closing quote of the first name and the opening quote of the second, so both
        // names are cut out without quotes.
        const char* spojka;  // between the two names, or nullptr
        const char* cesky;   // with %1 and %2 for the names
    };
    static const Tvar tvary[] = {
        {"Cannot open file \"", nullptr, "soubor „%1“ nelze číst"},
        {"Cannot create file \"", nullptr, "soubor „%1“ nelze zapsat"},
        {"Cannot create temporary file \"", "\" for \"", "dočasný soubor „%1“ pro „%2“ nelze vytvořit"},
        {"Cannot replace file \"", "\" with \"", "soubor „%1“ nelze nahradit souborem „%2“"},
    };
    for (const Tvar& t : tvary) {
        const std::string zacatek = t.zacatek;
        // A command may have put the file's name or its own words before it.
        const std::size_t kde = z.find(zacatek);
        if (kde == std::string::npos) continue;
        std::size_t od = kde + zacatek.size();
        std::string jmena[2];
        // With one name, its end is the quote, full stop and space before the reason; a full stop
        // inside the name, as in "a.h", does not end it.
        std::size_t konec = t.spojka ? z.find(t.spojka, od) : z.find("\". ", od);
        // The opening fits but the rest does not, so the loop is left for the colon test below.
        if (konec == std::string::npos) break;
        jmena[0] = z.substr(od, konec - od);
        if (t.spojka) {
            od = konec + std::strlen(t.spojka);
            konec = z.find("\". ", od);
            if (konec == std::string::npos) break;
            jmena[1] = z.substr(od, konec - od);
        }
        // Keeps whatever stood before the English opening.
        std::string s = z.substr(0, kde) + t.cesky;
        for (int i = 0; i < 2; ++i) {
            const std::string znacka = "%" + std::to_string(i + 1);
            const std::size_t misto = s.find(znacka);
            if (misto != std::string::npos) s.replace(misto, znacka.size(), jmena[i]);
        }
        // `konec` is at the closing quote of the last name, and 3 skips the quote, full stop and
        // space. 'Cannot open file "a.h". Permission denied' becomes "soubor „a.h“ nelze číst:
        // přístup odepřen".
        return s + ": " + duvod(z.substr(konec + 3));
    }
    // A Czech message that ends in the system's English text of an error.
    const std::size_t dvojtecka = z.rfind(": ");
    // The last colon is used because names and words before it may hold colons too. The text after
    // it must match an error message exactly, or the whole message is left alone.
    if (dvojtecka != std::string::npos)
        if (const int e = chybaZTextu(z.substr(dvojtecka + 2))) return z.substr(0, dvojtecka + 2) + textChyby(e);
    return z;
}
