// The pattern line (Vzor): 88 characters, character r*8 + c is the pixel in
// row r and column c, '1' black.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/rtl/rtl.h"

constexpr int k_delkaVzoru = 88;

// Decodes a line position by position: copies it into an 88-character buffer
// and converts character k on its own with StrToInt, calling pouzij(k, value)
// right after each conversion, so the values before a bad position are already
// used when the EConvertError of that position leaves. Characters after the
// 88th are ignored; the end of a shorter line fails like a bad character.
template <class F>
void hodnotyVzoru(std::string_view vzor, F&& pouzij) {
    char buffer[k_delkaVzoru];
    const std::size_t n = std::min(vzor.size(), static_cast<std::size_t>(k_delkaVzoru));
    if (n > 0) std::memcpy(buffer, vzor.data(), n);
    for (int k = 0; k < k_delkaVzoru; ++k) {
        const char c = static_cast<std::size_t>(k) < n ? buffer[k] : '\0';
        // A single decimal digit is what StrToInt gives for it; everything
        // else (and the end of the line, an empty text) goes through StrToInt
        // for its error. Keeps the 88 conversions of a presentation cheap.
        if (static_cast<std::size_t>(k) < n && c >= '0' && c <= '9') {
            pouzij(k, c - '0');
            continue;
        }
        const std::string znak = static_cast<std::size_t>(k) < n ? std::string(1, c) : std::string();
        pouzij(k, StrToInt(znak));
    }
}

// Fills hodnoty[0..87]; on a bad position the values before it are filled
// and the conversion error propagates.
void hodnotyVzoru(std::string_view vzor, int hodnoty[k_delkaVzoru]);

// The line of 88 pixel values: '1' where the value is 1, '0' otherwise.
std::string vzorZHodnot(const int hodnoty[k_delkaVzoru]);
