/*
 * Turns JSON text into a tree of Json nodes by recursive descent, and finds members of that tree
 * by key. The reader holds a reference to the text and one offset p, which its helpers push
 * forward; hodnota looks at the character under p, picks a kind and calls itself for nested
 * members and elements. A refusal leaves through chyba, which throws with the current p, so no
 * partial tree is returned. ctiJson drives it: one value, white space, then the end of the text.
 */
#include "json_strom.h"

#include <cstdlib>

namespace clitest {

// A linear search that returns the first match, so a repeated key yields the member written first.
// A node that is not an object has no members and throws like a missing key.
const Json& Json::operator[](const std::string& klic) const {
    for (const auto& c : cleny)
        if (c.first == klic) return c.second;
    throw std::runtime_error("no key " + klic);
}

std::vector<std::string> Json::klice() const {
    std::vector<std::string> k;
    for (const auto& c : cleny) k.push_back(c.first);
    return k;
}

namespace {

struct Cteni {
    const std::string& s;
    std::size_t p = 0;

    [[noreturn]] void chyba(const char* co) { throw std::runtime_error(std::string(co) + " at " + std::to_string(p)); }
    void mezery() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == '\r' || s[p] == '\t')) ++p;
    }
    // White space before the character is consumed even when the answer is false, so the offset in
    // an error points at the offending character.
    bool je(char c) {
        mezery();
        if (p < s.size() && s[p] == c) {
            ++p;
            return true;
        }
        return false;
    }
    void musi(char c) {
        if (!je(c)) chyba("expected a character");
    }
    std::string retezec() {
        musi('"');
        std::string out;
        while (p < s.size() && s[p] != '"') {
            // Unsigned, because a UTF-8 byte of 0x80 or more would be negative as a signed char
            // and be refused below.
            const unsigned char c = static_cast<unsigned char>(s[p]);
            if (c < 0x20) chyba("control character in a string");
            if (c == '\\') {
                ++p;
                if (p >= s.size()) chyba("bad escape");
                const char e = s[p++];
                if (e == 'u') {
                    if (p + 4 > s.size()) chyba("bad \\u");
                    const unsigned long cp = std::strtoul(s.substr(p, 4).c_str(), nullptr, 16);
                    p += 4;
                    if (cp < 0x80) out += static_cast<char>(cp);
                    else out += "?";
                } else if (std::string("\"\\/bfnrt").find(e) != std::string::npos) {
                    out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    chyba("bad escape");
                }
            } else {
                out += static_cast<char>(c);
                ++p;
            }
        }
        musi('"');
        return out;
    }
    Json hodnota() {
        mezery();
        if (p >= s.size()) chyba("end of text");
        Json j;
        const char c = s[p];
        if (c == '{') {
            ++p;
            j.druh = Json::objekt;
            // The loop below demands a member first, so the empty object ends here and {"a":1,}
            // fails at the brace.
            if (je('}')) return j;
            do {
                mezery();
                std::string k = retezec();
                musi(':');
                j.cleny.emplace_back(std::move(k), hodnota());
            } while (je(','));
            musi('}');
        } else if (c == '[') {
            ++p;
            j.druh = Json::pole;
            if (je(']')) return j;
            do j.prvky.push_back(hodnota());
            while (je(','));
            musi(']');
        } else if (c == '"') {
            j.druh = Json::text;
            j.t = retezec();
        } else if (s.compare(p, 4, "null") == 0) {
            p += 4;
        } else if (s.compare(p, 4, "true") == 0 || s.compare(p, 5, "false") == 0) {
            j.druh = Json::pravda;
            j.c = s[p] == 't';
            p += s[p] == 't' ? 4 : 5;
        } else {
            // JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
            const std::size_t z = p;
            if (s[p] == '-') ++p;
            auto cislice = [&] {
                const std::size_t a = p;
                while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
                return p - a;
            };
            // A leading zero ends the integer part: 012 reads as 0 and leaves 12, which the caller
            // refuses.
            if (p < s.size() && s[p] == '0') ++p;
            else if (cislice() == 0) chyba("not a value");
            if (p < s.size() && s[p] == '.') {
                ++p;
                if (cislice() == 0) chyba("bad fraction");
            }
            if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
                ++p;
                if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
                if (cislice() == 0) chyba("bad exponent");
            }
            j.druh = Json::cislo;
            j.c = std::strtod(s.substr(z, p - z).c_str(), nullptr);
        }
        return j;
    }
};

}  // namespace

Json ctiJson(const std::string& s) {
    Cteni c{s};
    Json j = c.hodnota();
    c.mezery();
    if (c.p != s.size()) c.chyba("text after the value");
    return j;
}

}  // namespace clitest
