#include "cli/soubory.h"

#include <sys/stat.h>

#include "platform/rtl/rtl.h"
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
    if (lomitko == std::string::npos) return;
    const std::string slozka = lomitko == 0 ? "/" : soubor.substr(0, lomitko);
    if (::stat(slozka.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EFCreateError(std::string(coToJe) + " „" + soubor + "“ nelze zapsat: složka „" + slozka + "“ neexistuje");
}
