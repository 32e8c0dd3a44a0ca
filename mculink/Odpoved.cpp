#include "mculink/Odpoved.h"

#include <cstring>

#include "platform/rtl/rtl.h"

std::string textBloku(const unsigned char* data, std::int32_t delka) {
    if (delka < 0) delka = 0;
    if (delka > 511) delka = 511;
    const char* znaky = reinterpret_cast<const char*>(data);
    const void* nula = std::memchr(znaky, '\0', static_cast<std::size_t>(delka));
    const std::size_t n = nula ? static_cast<std::size_t>(static_cast<const char*>(nula) - znaky)
                               : static_cast<std::size_t>(delka);
    return std::string(znaky, n);
}

std::int32_t hodnotaOdpovedi(const std::string& text) {
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        return 0;
    }
}
