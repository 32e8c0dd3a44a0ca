/*
 * Turns a recogniser's weights header and a description into an Arduino library folder, and
 * supplies and checks the values that describe it. The export fills the placeholders of the
 * built-in files in memory, checks every target path, reads the previous export's record, and only
 * then writes the files. That record of fingerprints decides whether a differing file is simply
 * replaced or first copied to a "~" name. It is rewritten last, so it must stay in step with what
 * was put on disk. Failures are thrown as exceptions, while the checks of name and version return
 * a message, empty when the value is good.
 */
#include "target/arduino.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "files/chyby.h"
#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/Files.h"

namespace {

// Where the last export's record lies in the library folder.
const char k_zaznam[] = ".rozpoznavac_export";

// Plain ASCII ranges keep the answer independent of the locale, and every byte of a multi-byte
// UTF-8 character fails.
bool znakNazvu(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-' || c == '.';
}

bool alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// FNV-1a, 64 bits: tells the record's content from an edited one.
std::string otisk(const std::string& bajty) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bajty) h = (h ^ c) * 0x100000001b3ull;
    char t[17];
    // Zero-padded to exactly 16 digits: nactiZaznam looks for the space at index 16 and takes the
    // path from index 17.
    std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(h));
    return t;
}

// The search goes on behind the inserted text, so a value that contains its own placeholder cannot
// loop forever. `co` must not be empty, as an empty string is found at every position.
void nahrad(std::string& text, const std::string& co, const std::string& cim) {
    for (std::size_t i = text.find(co); i != std::string::npos; i = text.find(co, i + cim.size()))
        text.replace(i, co.size(), cim);
}

// Escapes quotes and backslashes and drops control characters, which a JSON string may not hold
// raw: a"b becomes a\"b. UTF-8 bytes pass unchanged.
std::string jsonText(const std::string& s) {
    std::string v;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') v += '\\';
        if (c < 0x20) continue;
        v += static_cast<char>(c);
    }
    return v;
}

// One line: library.properties takes no line breaks in a value.
std::string radek(const std::string& s) {
    std::string v;
    for (unsigned char c : s)
        if (c >= 0x20) v += static_cast<char>(c);
    return v;
}

// What is at `cesta` (lstat: a link is a link); 0 when nothing is.
mode_t druh(const std::string& cesta) {
    struct stat st {};
    if (::lstat(cesta.c_str(), &st) != 0) {
        // Only ENOENT counts as a free path; with any other error the path's state is unknown, so
        // the export stops.
        if (errno == ENOENT) return 0;
        throw EFCreateError("„" + cesta + "“ nelze zapsat: " + textChyby(errno));
    }
    return st.st_mode;
}

// Creates one level only, so a parent has to be made before its child. An existing folder is
// accepted; mkdir reports EEXIST for a link too, even one to a folder, hence the second look with
// druh.
void slozka(const std::string& cesta) {
    if (::mkdir(cesta.c_str(), 0777) == 0) return;
    if (errno != EEXIST) throw EFCreateError("Složku „" + cesta + "“ nelze vytvořit: " + textChyby(errno));
    const mode_t m = druh(cesta);
    if (S_ISLNK(m)) throw EFCreateError("Složku „" + cesta + "“ nelze zapsat: je to odkaz, knihovna jím nepíše");
    if (!S_ISDIR(m)) throw EFCreateError("Složku „" + cesta + "“ nelze vytvořit: je tam soubor");
}

// Refuses a link or something other than a folder on the way to a file of
// the library, and a link or a non-file at the file itself.
void overCestu(const std::string& koren, const std::string& jmeno) {
    // Checks each parent from the top: for "a/b/c.h" first "a", then "a/b". A missing one passes,
    // since the export creates it later.
    for (std::size_t i = jmeno.find('/'); i != std::string::npos; i = jmeno.find('/', i + 1)) {
        const std::string cesta = koren + "/" + jmeno.substr(0, i);
        const mode_t m = druh(cesta);
        if (S_ISLNK(m)) throw EFCreateError("Knihovnu nelze zapsat: „" + cesta + "“ je odkaz, knihovna jím nepíše");
        if (m != 0 && !S_ISDIR(m)) throw EFCreateError("Knihovnu nelze zapsat: „" + cesta + "“ není složka");
    }
    // The file, and its backup's name, which a copy may be written to.
    for (const std::string& cesta : {koren + "/" + jmeno, koren + "/" + jmeno + "~"}) {
        const mode_t m = druh(cesta);
        if (S_ISLNK(m)) throw EFCreateError("Knihovnu nelze zapsat: „" + cesta + "“ je odkaz, knihovna jím nepíše");
        if (m != 0 && !S_ISREG(m)) throw EFCreateError("Knihovnu nelze zapsat: „" + cesta + "“ není obyčejný soubor");
    }
}

// The record of the last export: path → fingerprint of what it wrote.
std::map<std::string, std::string> nactiZaznam(const std::string& koren) {
    std::map<std::string, std::string> z;
    const std::string cesta = koren + "/" + k_zaznam;
    // With no record the map is empty, so the export treats every differing file as the user's and
    // backs it up.
    if (!S_ISREG(druh(cesta))) return z;
    std::string text;
    try {
        text = ReadWholeFile(cesta);
    } catch (const Exception&) {
        return z;  // an unreadable record: every differing file is kept
    }
    std::size_t od = 0;
    while (od < text.size()) {
        std::size_t konec = text.find('\n', od);
        if (konec == std::string::npos) konec = text.size();
        const std::string r = text.substr(od, konec - od);
        od = konec + 1;
        // A record line is 16 hex digits, a space and the path. The length test comes first, so
        // index 16 exists and the path is not empty; the heading line starts with '#' and is
        // skipped.
        if (r.size() > 17 && r[16] == ' ' && r[0] != '#') z[r.substr(17)] = r.substr(0, 16);
    }
    return z;
}

}  // namespace

// Derives a name that passes chybaNazvu: "/x/Můj projekt/" gives "M_j projekt". Leading characters
// other than ASCII letters and digits are dropped, and if nothing remains, as for "/", the fixed
// name is used.
std::string nazevZeSlozky(const std::string& cesta) {
    std::string s = cesta;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    const std::size_t lomitko = s.find_last_of('/');
    if (lomitko != std::string::npos) s = s.substr(lomitko + 1);
    std::string n;
    for (unsigned char c : s) {
        if ((c & 0xc0) == 0x80) continue;  // a UTF-8 character becomes one '_'
        if (n.empty() && !alnum(c)) continue;
        n += znakNazvu(c) ? static_cast<char>(c) : '_';
    }
    // By now the text is pure ASCII, so the cut splits no character. Trailing spaces go
    // afterwards, because the cut may leave one at the end.
    if (n.size() > 63) n.resize(63);
    while (!n.empty() && (n.back() == ' ')) n.pop_back();
    return n.empty() ? "Rozpoznavac" : n;
}

std::string chybaNazvu(const std::string& nazev) {
    if (nazev.empty()) return "jméno knihovny je prázdné";
    if (nazev.size() > 63) return "jméno knihovny má nejvýš 63 znaků";
    if (!alnum(static_cast<unsigned char>(nazev[0]))) return "jméno knihovny začíná písmenem nebo číslicí";
    for (unsigned char c : nazev)
        if (!znakNazvu(c)) return "jméno knihovny smí mít jen písmena A–Z a a–z, číslice, mezeru, _, - a .";
    return "";
}

std::string chybaVerze(const std::string& verze) {
    int casti = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t od = i;
        while (i < verze.size() && verze[i] >= '0' && verze[i] <= '9') ++i;
        // Refuses an empty part, more than nine digits (so each number fits 32 bits) and a leading
        // zero: "0" passes, "02" does not. Testing for the empty part first keeps verze[od] within
        // the string.
        if (i == od || i - od > 9 || (verze[od] == '0' && i - od > 1)) break;
        ++casti;
        if (i == verze.size()) return casti <= 3 ? "" : "verze má nejvýš tři čísla (1.2.3)";
        if (verze[i] != '.') break;
        ++i;
    }
    return "verze je jedno až tři čísla oddělená tečkou (1, 1.2, 1.2.3)";
}

// Builds "name <login@host>", the form zapisArduinoKnihovnu splits again. Each part has a
// fallback, so a missing account entry or host name still gives an author.
std::string vychoziAutor() {
    std::string jmeno, login;
    if (const passwd* pw = ::getpwuid(::getuid())) {
        login = pw->pw_name ? pw->pw_name : "";
        jmeno = pw->pw_gecos ? pw->pw_gecos : "";
        // The GECOS field may carry further comma-separated items after the full name; without a
        // comma the whole field is kept.
        jmeno = jmeno.substr(0, jmeno.find(','));
    }
    if (login.empty()) login = "uzivatel";
    if (jmeno.empty()) jmeno = login;
    char stroj[256] = {};
    // The buffer starts zeroed and its last byte is not offered, so a truncated host name is still
    // terminated.
    if (::gethostname(stroj, sizeof stroj - 1) != 0 || !stroj[0]) std::strcpy(stroj, "localhost");
    return radek(jmeno) + " <" + radek(login) + "@" + radek(stroj) + ">";
}

// The checksum is padded to eight hex digits: version 1.2.3 with checksum 0xab gives
// "1.2.3+000000ab".
std::string verzeSKontrolou(const PopisKnihovny& p) {
    char k[9];
    std::snprintf(k, sizeof k, "%08lx", static_cast<unsigned long>(p.kontrola));
    return p.verze + "+" + k;
}

std::vector<std::string> zapisArduinoKnihovnu(const std::string& koren, const std::string& hlavicka,
                                              const PopisKnihovny& popis) {
    char kontrola[9];
    std::snprintf(kontrola, sizeof kontrola, "%08lx", static_cast<unsigned long>(popis.kontrola));
    // Without a '<' followed by a '>' the whole author text serves as the name and the address
    // stays empty.
    const std::size_t lt = popis.autor.find('<'), gt = popis.autor.rfind('>');
    std::string jmeno = popis.autor, adresa;
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) {
        jmeno = popis.autor.substr(0, lt);
        adresa = popis.autor.substr(lt + 1, gt - lt - 1);
        while (!jmeno.empty() && jmeno.back() == ' ') jmeno.pop_back();
    }

    std::vector<std::pair<std::string, std::string>> soubory;
    for (int i = 0; i < k_pocetSouboruKnihovny; ++i) {
        std::string obsah = k_souboryKnihovny[i].obsah;
        const std::string j = k_souboryKnihovny[i].jmeno;
        if (j == "library.properties" || j == "library.json") {
            const bool json = j == "library.json";
            // Line breaks are removed for both formats, and JSON escaping is added for
            // library.json alone.
            const auto hodnota = [&](const std::string& s) { return json ? jsonText(radek(s)) : radek(s); };
            nahrad(obsah, "@NAZEV@", hodnota(popis.nazev));
            nahrad(obsah, "@VERZE@", hodnota(verzeSKontrolou(popis)));
            nahrad(obsah, "@AUTOR_JMENO@", hodnota(jmeno));
            nahrad(obsah, "@AUTOR_ADRESA@", hodnota(adresa));
            nahrad(obsah, "@AUTOR@", hodnota(popis.autor));
            nahrad(obsah, "@LICENCE@", hodnota(popis.licence));
            nahrad(obsah, "@PROFIL@", hodnota(popis.profil));
            nahrad(obsah, "@KONTROLA@", kontrola);
        }
        soubory.emplace_back(j, obsah);
    }
    soubory.emplace_back("src/rozpoznavac_vahy.h", hlavicka);

    // Everything is checked before the first write.
    slozka(koren);
    for (const auto& s : soubory) overCestu(koren, s.first);
    overCestu(koren, k_zaznam);
    const std::map<std::string, std::string> zaznam = nactiZaznam(koren);

    std::vector<std::string> zalohy;
    std::string novyZaznam =
        "# nettrain-cli export --arduino: what it wrote here last, to tell a user's edit from it\n";
    for (const auto& s : soubory) {
        const std::string cesta = koren + "/" + s.first;
        for (std::size_t i = s.first.find('/'); i != std::string::npos; i = s.first.find('/', i + 1))
            slozka(koren + "/" + s.first.substr(0, i));
        // Recorded before the comparison below, so a file that is already up to date and skipped
        // stays in the new record.
        novyZaznam += otisk(s.second) + " " + s.first + "\n";
        if (S_ISREG(druh(cesta))) {
            const std::string stary = ReadWholeFile(cesta);
            if (stary == s.second) continue;
            const auto z = zaznam.find(s.first);
            // A file whose fingerprint matches the record is untouched since the last export and
            // is replaced without a copy. An edited file, or one the record does not list, is
            // backed up first.
            if (z == zaznam.end() || z->second != otisk(stary)) {
                const std::string zaloha = cesta + "~";
                const BackupRefusal r = WriteBackup(cesta, zaloha);
                // Thrown before this file is overwritten, so its content survives. Files earlier
                // in the list may already be written, while the record on disk is still the
                // previous one.
                if (r != BackupRefusal::None)
                    throw EFCreateError("„" + cesta + "“ se liší od toho, co sem zapsal minulý export, a zálohu „" +
                                        zaloha +
                                        "“ nelze zapsat (není to obyčejný soubor uživatele): nic dalšího se nezapsalo");
                zalohy.push_back("„" + cesta + "“ se liší od toho, co sem zapsal minulý export: ponechán jako „" +
                                 zaloha + "“");
            }
        }
        WriteWholeFile(cesta, s.second);
    }
    WriteWholeFile(koren + "/" + k_zaznam, novyZaznam);
    return zalohy;
}
