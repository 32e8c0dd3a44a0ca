// Names for the instances of a parameterised test made from the case's own
// text, so the list names each case the same way from run to run.
#pragma once

#include <string>
#include <string_view>

namespace wbtest {

// `text` as a test name: letters and digits stay, every other byte becomes
// a word (CR, LF, Space, Minus, ...) or X and its hex code; a run of four or
// more of one byte is written once with its count; empty text is "Empty".
inline std::string ParamName(std::string_view text) {
    if (text.empty()) return "Empty";
    auto word = [](char c) -> std::string {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return std::string(1, c);
        switch (c) {
        case '\r': return "CR";
        case '\n': return "LF";
        case '\t': return "Tab";
        case '\0': return "Nul";
        case ' ': return "Space";
        case '-': return "Minus";
        case '+': return "Plus";
        case '.': return "Dot";
        case ',': return "Comma";
        case ':': return "Colon";
        case '_': return "_";
        default: {
            const char* hex = "0123456789ABCDEF";
            return std::string("X") + hex[u >> 4] + hex[u & 15];
        }
        }
    };
    std::string name;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == text[i]) ++run;
        if (run >= 4) {
            name += word(text[i]) + "Times" + std::to_string(run);
        } else {
            for (std::size_t k = 0; k < run; ++k) name += word(text[i]);
        }
        i += run;
    }
    return name;
}

}  // namespace wbtest
