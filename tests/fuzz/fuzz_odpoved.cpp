// libFuzzer target: mcu-link's decoding of the answer. The input is a run
// of received blocks (a length byte, then that many bytes); each block's
// text stops at its first zero byte, its value is StrToInt's or 0, and the
// ten first values make the report: two empty lines, then its message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Odpovedi.h"
#include "mculink/Odpoved.h"
#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/TStrings.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_odpoved: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t hodnoty[10] = {};
    int prijato = 0;
    size_t i = 0;
    while (i < size) {
        // Lengths past the block's bytes: what a wrong received_length would report.
        const int32_t delka = static_cast<int8_t>(data[i++]) * 5;
        const size_t mam = size - i;
        std::string blok(reinterpret_cast<const char*>(data + i), mam < 511 ? mam : 511);
        blok.resize(511, '\0');
        const std::string text = textBloku(reinterpret_cast<const unsigned char*>(blok.data()), delka);
        check(text.size() <= 511 && text.size() <= static_cast<size_t>(delka < 0 ? 0 : delka), "text too long");
        check(text.find('\0') == std::string::npos, "text holds a zero byte");
        check(blok.compare(0, text.size(), text) == 0, "text is not the block's start");
        // Shown as UTF-8: one character per byte, ASCII bytes as they are.
        const std::string shown = textOdpovedi(text);
        size_t znaku = 0, j = 0;
        while (j < shown.size()) {
            const unsigned char c = static_cast<unsigned char>(shown[j]);
            const size_t n = c < 0x80 ? 1 : c >= 0xE0 ? 3 : 2;
            check(j + n <= shown.size(), "shown text cut inside a character");
            for (size_t k = 1; k < n; ++k)
                check((static_cast<unsigned char>(shown[j + k]) & 0xC0) == 0x80, "shown text is not UTF-8");
            if (n == 1) check(static_cast<unsigned char>(text[znaku]) == c, "an ASCII byte changed");
            j += n;
            ++znaku;
        }
        check(znaku == text.size(), "not one character per byte");
        const int32_t v = hodnotaOdpovedi(text);
        try {
            check(v == StrToInt(text), "value differs from StrToInt");
        } catch (const EConvertError&) {
            check(v == 0, "an answer that is no number is not 0");
        }
        if (prijato < 10) hodnoty[prijato] = v;
        ++prijato;
        i += delka > 0 ? static_cast<size_t>(delka) < mam ? static_cast<size_t>(delka) : mam : 0;
    }
    TStrings vysledky;
    vyhodnoceniOdpovedi(vysledky, hodnoty);
    check(vysledky.Count() >= 3 && vysledky.Strings(0).empty() && vysledky.Strings(1).empty() &&
              !vysledky.Strings(2).empty(),
          "report is not two empty lines and a message");
    return 0;
}
