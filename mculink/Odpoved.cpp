#include "mculink/Odpoved.h"

#include <cstring>

#include "platform/rtl/rtl.h"

std::string textBloku(const unsigned char* data, std::int32_t delka) {
    if (delka < 0) delka = 0;
    if (delka > 511) delka = 511;
    const char* znaky = reinterpret_cast<const char*>(data);
    const void* nula = std::memchr(znaky, '\0', static_cast<std::size_t>(delka));
    const std::size_t n =
        nula ? static_cast<std::size_t>(static_cast<const char*>(nula) - znaky) : static_cast<std::size_t>(delka);
    return std::string(znaky, n);
}

std::int32_t hodnotaOdpovedi(const std::string& text) {
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        return 0;
    }
}

namespace {

// Answer bytes from 0x80 up as the texts' code page (windows-1250) has
// them; 0 where it has no character.
const char16_t cp1250[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

}  // namespace

// The received bytes as text in the UTF-8 of our texts, each byte the
// character the code page gives it ("\xE9" -> "é"); a byte with none shows
// as the replacement character.
std::string textOdpovedi(const std::string& bajty) {
    std::string text;
    for (unsigned char b : bajty) {
        if (b < 0x80) {
            text += static_cast<char>(b);
            continue;
        }
        const char16_t z = cp1250[b - 0x80] ? cp1250[b - 0x80] : u'\uFFFD';
        if (z < 0x800) {
            text += static_cast<char>(0xC0 | (z >> 6));
        } else {
            text += static_cast<char>(0xE0 | (z >> 12));
            text += static_cast<char>(0x80 | ((z >> 6) & 0x3F));
        }
        text += static_cast<char>(0x80 | (z & 0x3F));
    }
    return text;
}
