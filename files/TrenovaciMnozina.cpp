#include "files/TrenovaciMnozina.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/Files.h"

namespace {

// Whether the file already holds exactly these bytes.
bool drziText(const std::string& soubor, const std::string& text) {
    const int fd = ::open(soubor.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool stejny = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == text.size();
    char kus[65536];
    for (std::size_t od = 0; stejny && od < text.size();) {
        const ssize_t n = ::read(fd, kus, sizeof kus);
        if (n <= 0 || od + static_cast<std::size_t>(n) > text.size() ||
            std::memcmp(kus, text.data() + od, static_cast<std::size_t>(n)) != 0)
            stejny = false;
        else od += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return stejny;
}

std::string duvodOdmitnuti(BackupRefusal r) {
    switch (r) {
    case BackupRefusal::Link: return "je to odkaz, a odkaz se nepřepisuje";
    case BackupRefusal::Folder: return "je to složka";
    case BackupRefusal::NotAFile: return "není to obyčejný soubor";
    case BackupRefusal::OtherOwner: return "patří jinému uživateli";
    case BackupRefusal::MoreLinks: return "má další pevný odkaz";
    case BackupRefusal::FolderClosed: return "složka nebere nový soubor";
    case BackupRefusal::NameTooLong: return "její název je delší, než složka bere";
    case BackupRefusal::None: break;
    }
    return std::string();
}

}  // namespace

std::string zalohuj(const std::string& soubor, const std::string& novyText) {
    struct stat st {};
    if (::stat(soubor.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";  // nothing to keep
    // A file the save cannot write stays as it is: its backup would only push out the older one.
    if (::faccessat(AT_FDCWD, soubor.c_str(), W_OK, AT_EACCESS) != 0) return "";
    if (drziText(soubor, novyText)) return "";  // the save changes nothing: the backup stays as it is
    const std::string zaloha = soubor + "~";
    BackupRefusal r = BackupRefusal::None;
    std::string proc;
    try {
        r = WriteBackup(soubor, zaloha);
        proc = duvodOdmitnuti(r);
    } catch (const EFOpenError&) {
        // A write-only file: the save replaces it, its old content was never ours to copy.
        proc = "soubor „" + soubor + "“ nejde číst";
    }
    if (proc.empty()) return "";
    struct stat z {};
    if (r == BackupRefusal::FolderClosed && ::lstat(zaloha.c_str(), &z) == 0) proc += ", zůstala v ní starší záloha";
    return "Záloha „" + zaloha + "“ se nezapsala: " + proc + ". Soubor „" + soubor + "“ je uložen bez zálohy.";
}

void nactiMnozinu(TStrings& mnozina, const std::string& soubor) { mnozina.LoadFromFile(soubor); }

std::string ulozMnozinu(const TStrings& mnozina, const std::string& soubor) {
    const std::string varovani = zalohuj(soubor, mnozina.Text());
    mnozina.SaveToFile(soubor);
    return varovani;
}
