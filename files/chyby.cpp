/*
 * Turns a system error number into a Czech phrase for a message. The numbers in the switch have a
 * phrase of their own, and any other falls through to a generic text with its symbolic name. No
 * state is kept and errno is not read here, so the caller has to save the number before another
 * call can overwrite it.
 */
#include "files/chyby.h"

#include <cerrno>
#include <cstring>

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
    // strerrorname_np is a GNU extension: it gives the name as text, or null for a number it does
    // not know. In that case the number itself is printed, so -5 ends as "systémová chyba -5".
    const char* jmeno = ::strerrorname_np(chyba);
    return std::string("systémová chyba ") + (jmeno ? jmeno : std::to_string(chyba));
}
