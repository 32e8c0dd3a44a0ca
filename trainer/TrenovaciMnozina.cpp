#include "trainer/TrenovaciMnozina.h"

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

bool slozkaBereNovySoubor(const std::string& soubor) {
    const std::size_t lomitko = soubor.rfind('/');
    const std::string slozka = lomitko == std::string::npos ? "." : (lomitko == 0 ? "/" : soubor.substr(0, lomitko));
    return ::faccessat(AT_FDCWD, slozka.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// "<file>~" gets the previous file before a save changes it.
void zalohuj(const std::string& soubor, const std::string& novyText) {
    struct stat st {};
    if (::stat(soubor.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // nothing to keep
    // A file the save cannot write stays as it is: its backup would only push out the older one.
    if (::faccessat(AT_FDCWD, soubor.c_str(), W_OK, AT_EACCESS) != 0) return;
    if (drziText(soubor, novyText)) return;  // the save changes nothing: the backup stays as it is
    const std::string zaloha = soubor + "~";
    try {
        CopyWholeFile(soubor, zaloha);
    } catch (const EFOpenError&) {
        // A file we may not read was never shown to us; the save replaces it as before.
    } catch (const EFCreateError&) {
        struct stat z {};
        if (::stat(zaloha.c_str(), &z) == 0 || slozkaBereNovySoubor(zaloha)) throw;
    }
}

}  // namespace

void nactiMnozinu(TStrings& mnozina, const std::string& soubor) { mnozina.LoadFromFile(soubor); }

void ulozMnozinu(const TStrings& mnozina, const std::string& soubor) {
    zalohuj(soubor, mnozina.Text());
    mnozina.SaveToFile(soubor);
}
