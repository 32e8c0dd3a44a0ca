/*
 * Checks where a command's outputs would go before long work starts, saves bytes through TStrings,
 * and words errors in Czech. overVystupy first passes an output to overZapis, then reduces it to a
 * Totoznost and compares that with the inputs and the earlier outputs; the first conflict throws
 * EFCreateError through nelze. The checks open and create nothing, so a later save can still fail.
 * ceskaZprava words such a file error from its FileFailure when the cause is known.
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
#include "platform/toolkit/core/Files.h"
#include "platform/toolkit/core/TStrings.h"

void ulozSoubor(const std::string& soubor, const std::string& bajty) {
    TStrings t;
    t.SetText(bajty);
    t.SaveToFile(soubor);
}

void overCil(const std::string& soubor, const char* coToJe) {
    struct stat st {};
    if (::stat(soubor.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw EFCreateError(std::string(coToJe) + " „" + soubor + "“ nelze zapsat: je to složka");
    const std::size_t lomitko = soubor.find_last_of('/');
    // A bare name goes into the working folder, so there is no folder part to look up.
    if (lomitko == std::string::npos) return;
    const std::string slozka = lomitko == 0 ? "/" : soubor.substr(0, lomitko);
    if (::stat(slozka.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EFCreateError(std::string(coToJe) + " „" + soubor + "“ nelze zapsat: složka „" + slozka + "“ neexistuje");
}

namespace {

std::string slozkaSouboru(const std::string& soubor) {
    const std::size_t lomitko = soubor.find_last_of('/');
    if (lomitko == std::string::npos) return ".";
    // "/a.txt" has its slash at 0, where a plain cut would give an empty name instead of the root;
    // "x/a.txt" gives "x".
    return lomitko == 0 ? "/" : soubor.substr(0, lomitko);
}

std::string jmenoSouboru(const std::string& soubor) {
    const std::size_t lomitko = soubor.find_last_of('/');
    return lomitko == std::string::npos ? soubor : soubor.substr(lomitko + 1);
}

// What a file is, for comparing: an existing regular file by its device and
// inode, a file yet to be made (a dangling link's too) by its folder's and
// its own name. Devices and pipes compare with nothing (two logs into
// /dev/null are fine).
struct Totoznost {
    bool porovnat = false;
    // For a file yet to be made, dev and ino are its folder's, and jmeno tells the files of that
    // folder apart.
    dev_t dev = 0;
    ino_t ino = 0;
    std::string jmeno;  // for a file yet to be made
    bool operator==(const Totoznost& o) const {
        return porovnat && o.porovnat && dev == o.dev && ino == o.ino && jmeno == o.jmeno;
    }
};

Totoznost totoznost(const std::string& soubor) {
    Totoznost t;
    struct stat st {};
    // stat follows links, so a link and the file it leads to get the same device and inode.
    if (::stat(soubor.c_str(), &st) == 0) {
        t.porovnat = S_ISREG(st.st_mode);
        t.dev = st.st_dev;
        t.ino = st.st_ino;
        return t;
    }
    const std::string konec = WalkLinks(soubor).end;
    // "novy.bin" and "./novy.bin" both give the inode of "." and the name "novy.bin", so they
    // compare equal. If the folder is missing too, porovnat stays false and the name matches
    // nothing.
    if (::stat(slozkaSouboru(konec).c_str(), &st) == 0) {
        t.porovnat = true;
        t.dev = st.st_dev;
        t.ino = st.st_ino;
        t.jmeno = jmenoSouboru(konec);
    }
    return t;
}

[[noreturn]] void nelze(const Vystup& v, const std::string& proc) {
    throw EFCreateError(std::string(v.coToJe) + " „" + v.soubor + "“ nelze zapsat: " + proc);
}

// Whether the save could write the output, checked where it really goes: a
// link's file, the folder of a dangling link's file.
void overZapis(const Vystup& v) {
    if (v.soubor.empty()) nelze(v, "název souboru je prázdný");
    // The links are walked before stat, which would follow them silently and could not say which
    // link is refused.
    const LinkWalk cesta = WalkLinks(v.soubor);
    if (!cesta.forbidden.empty())
        nelze(v, "vede přes odkaz „" + cesta.forbidden + "“ jiného uživatele ve sdílené složce „" + cesta.folder +
                     "“, a takový odkaz se nenásleduje");
    if (cesta.loop) nelze(v, textChyby(ELOOP));
    struct stat st {};
    if (::stat(v.soubor.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) nelze(v, "je to složka");
        // AT_EACCESS asks for the effective user, whose rights decide a real open; the default
        // would ask for the real one.
        if (::faccessat(AT_FDCWD, v.soubor.c_str(), W_OK, AT_EACCESS) != 0) nelze(v, textChyby(errno));
        return;
    }
    // errno is still that of the stat above. ENOENT covers a new file, a dangling link and a
    // missing folder, which the rest tells apart.
    if (errno != ENOENT) nelze(v, textChyby(errno));
    const std::string slozka = slozkaSouboru(cesta.end);
    const std::string kde = cesta.end == v.soubor ? std::string() : "odkaz vede na „" + cesta.end + "“, ";
    if (!cesta.end.empty() && cesta.end.back() == '/') nelze(v, kde + "název končí lomítkem");
    if (::stat(slozka.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) nelze(v, kde + "složka „" + slozka + "“ neexistuje");
    // Adding an entry to a folder needs both write and search permission on it.
    if (::faccessat(AT_FDCWD, slozka.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        nelze(v, kde + "do složky „" + slozka + "“ nelze přidat soubor (" + textChyby(errno) + ")");
}

}  // namespace

void overVystupy(const std::vector<Vystup>& vystupy, const std::vector<std::string>& vstupy) {
    std::vector<std::pair<const Vystup*, Totoznost>> videne;
    for (const Vystup& v : vystupy) {
        overZapis(v);
        const Totoznost t = totoznost(v.soubor);
        for (const std::string& vstup : vstupy)
            if (!vstup.empty() && totoznost(vstup) == t)
                nelze(v, "je to tentýž soubor jako vstup „" + vstup + "“, který by přepsal");
        // Comparing with the earlier outputs is enough, as each pair is then met once. videne
        // points into vystupy, which outlives it.
        for (const auto& [jiny, tj] : videne)
            if (tj == t) nelze(v, "je to tentýž soubor jako " + std::string(jiny->coToJe) + " „" + jiny->soubor + "“");
        videne.emplace_back(&v, t);
    }
}

namespace {

std::string duvod(const FileFailure& f) {
    switch (f.cause) {
    case FileCause::System: return textChyby(f.error);
    case FileCause::NotARegularFile: return "není to obyčejný soubor";
    // The shift by 20 divides by 1048576: a limit of 67108864 bytes reads as 64 MB.
    case FileCause::TooLarge: return "je větší než " + std::to_string(f.limit >> 20) + " MB";
    case FileCause::Unknown: break;
    }
    return std::string();
}

// "'x' is not a valid integer value" → "„x“ není platné celé číslo".
bool prevod(const std::string& z, std::string& cesky) {
    static const std::string konec = "' is not a valid integer value";
    if (z.size() < konec.size() + 1 || z[0] != '\'' || z.compare(z.size() - konec.size(), konec.size(), konec) != 0)
        return false;
    // konec begins with the closing quote and has 30 characters. For '12x' the message has 34, so
    // 34 - 1 - 30 = 3 characters from index 1 give 12x. The size check above keeps this
    // subtraction from going below zero.
    cesky = "„" + z.substr(1, z.size() - 1 - konec.size()) + "“ není platné celé číslo";
    return true;
}

}  // namespace

std::string ceskaZprava(const std::string& z) {
    std::string c;
    return prevod(z, c) ? c : z;
}

std::string ceskaZprava(const Exception& e) {
    const auto* soubor = dynamic_cast<const EFileError*>(&e);
    // With an unknown cause duvod would return nothing after the colon, so the exception's own
    // message is used.
    if (!soubor || soubor->Failure().cause == FileCause::Unknown) return ceskaZprava(e.Message());
    const FileFailure& f = soubor->Failure();
    std::string s;
    switch (f.action) {
    case FileAction::Read: s = "soubor „" + f.file + "“ nelze číst"; break;
    case FileAction::Write: s = "soubor „" + f.file + "“ nelze zapsat"; break;
    case FileAction::WriteTemporary: s = "dočasný soubor „" + f.file + "“ pro „" + f.other + "“ nelze vytvořit"; break;
    case FileAction::Replace: s = "soubor „" + f.file + "“ nelze nahradit souborem „" + f.other + "“"; break;
    }
    return s + ": " + duvod(f);
}
