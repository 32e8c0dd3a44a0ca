/*
 * Builds JSON text in one string from left to right, keeping no tree. Each value, name or opening
 * bracket first goes through hodnota(), which decides on the comma from the innermost entry of
 * otevrene_. A name sets poKlici_, so its value follows without one; konec() drops the entry and
 * the parent's state counts again.
 */
#include "cli/json.h"

#include <charconv>
#include <cmath>

namespace {

// Length of the UTF-8 sequence at s[i], 0 when it is not one.
std::size_t utf8(const std::string& s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    unsigned min;
    unsigned cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) n = 2, min = 0x80, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF: C0 80 gives cp 0, below min
    // 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Keeps the caller's type, since the shortest text depends on it: 0.1f gives 0.1, but widened to
// double 0.10000000149011612. JSON has no NaN or infinity, hence null.
template <class T>
std::string cislo(T x) {
    if (!std::isfinite(x)) return "null";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        } else {
            const std::size_t n = utf8(s, i);
            if (n == 0) {
                // Skips one byte only, so reading resumes at the next: a cut-off E2 82 at the end
                // becomes two U+FFFD.
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s, i, n);
                i += n;
            }
        }
    }
    return out + "\"";
}

std::string jsonCislo(float x) { return cislo(x); }
std::string jsonCislo(double x) { return cislo(x); }

// In {"a": 1, "b": 2} the name a clears prazdne, 1 only clears poKlici_, and b gets the comma.
void JsonZapis::hodnota() {
    if (poKlici_) {
        poKlici_ = false;
        return;
    }
    if (otevrene_.empty()) return;
    if (!otevrene_.back().prazdne) s_ += ", ";
    otevrene_.back().prazdne = false;
}

JsonZapis& JsonZapis::objekt() {
    // Must run before the push, so that the comma is settled in the parent.
    hodnota();
    s_ += '{';
    otevrene_.push_back({'}', true});
    return *this;
}

JsonZapis& JsonZapis::pole() {
    hodnota();
    s_ += '[';
    otevrene_.push_back({']', true});
    return *this;
}

// Needs an open object or array: back() and pop_back() are undefined on an empty vector.
JsonZapis& JsonZapis::konec() {
    s_ += otevrene_.back().zaver;
    otevrene_.pop_back();
    return *this;
}

JsonZapis& JsonZapis::klic(const char* nazev) {
    hodnota();
    s_ += jsonText(nazev) + ": ";
    poKlici_ = true;
    return *this;
}

JsonZapis& JsonZapis::cislo(long long x) {
    hodnota();
    s_ += std::to_string(x);
    return *this;
}

JsonZapis& JsonZapis::cislo(double x) {
    hodnota();
    s_ += jsonCislo(x);
    return *this;
}

JsonZapis& JsonZapis::cislo(float x) {
    hodnota();
    s_ += jsonCislo(x);
    return *this;
}

JsonZapis& JsonZapis::text(const std::string& t) {
    hodnota();
    s_ += jsonText(t);
    return *this;
}

JsonZapis& JsonZapis::pravda(bool b) {
    hodnota();
    s_ += b ? "true" : "false";
    return *this;
}

JsonZapis& JsonZapis::nic() {
    hodnota();
    s_ += "null";
    return *this;
}

// An empty vector gives [].
JsonZapis& JsonZapis::cisla(const std::vector<int>& c) {
    pole();
    for (int x : c) cislo(static_cast<long long>(x));
    return konec();
}
