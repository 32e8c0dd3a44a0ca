/*
 * Turns numbers, durations and untrusted text into what the terminal shows, and keeps a progress
 * line redrawn in place on the error stream. Decimals go through desetinne, which puts in the
 * separator of FormatSettings, so percentages, short durations and the training line agree. Widths
 * are counted in UTF-8 characters, not bytes. RadekPrubehu draws at most about ten times a second
 * and must be cleared with smaz before other text goes to the same stream.
 */
#include "cli/vypis.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <deque>

#include "platform/rtl/rtl.h"

std::string desetinne(double x, int mist) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", mist, x);
    std::string s = buf;
    // snprintf writes the mark of the C locale (the program never leaves it).
    for (char& c : s)
        if (c == '.') c = FormatSettings.DecimalSeparator;
    return s;
}

std::string desetinne(float x, int mist) {
    // A float has 24 significant bits and 10^8 needs 27: x * 10^mist is
    // exact in double, and rounding it to an integer in the current mode
    // (to nearest, ties to even) is the rounding printf does.
    static const double mocniny[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // Written as a negated comparison so that NaN, too, takes the snprintf path. Below 1e9 with 8
    // places the product stays under 1e17, which fits 64 bits.
    if (mist < 0 || mist > 8 || !(std::fabs(x) < 1e9f)) return desetinne(static_cast<double>(x), mist);
    const double nasobek = mocniny[mist];
    // 0.125 with 2 places is 12.5 and rounds to the even 12, giving a whole part 0 and a fraction
    // 12.
    const auto n = static_cast<unsigned long long>(std::nearbyint(std::fabs(static_cast<double>(x)) * nasobek));
    const auto cela = n / static_cast<unsigned long long>(nasobek);
    auto zlomek = n % static_cast<unsigned long long>(nasobek);
    char buf[40];
    char* konec = buf + sizeof buf;
    char* p = konec;
    // Digits are written from the right, mist of them, so a fraction of 5 with 2 places keeps its
    // zero as "05".
    for (int i = 0; i < mist; ++i, zlomek /= 10) *--p = static_cast<char>('0' + zlomek % 10);
    if (mist > 0) *--p = FormatSettings.DecimalSeparator;
    auto c = cela;
    // The body runs before the test, so a whole part of 0 still writes one digit.
    do {
        *--p = static_cast<char>('0' + c % 10);
        c /= 10;
    } while (c);
    if (std::signbit(x)) *--p = '-';  // printf keeps the sign of -0 and of what rounds to it
    return std::string(p, konec);
}

std::string trvani(double sekund) {
    if (sekund < 60) return desetinne(sekund, 2) + " s";
    // Rounded before the unit is chosen: 3599.6 becomes 3600 and reads "1 h 00 min", not 60
    // minutes. From an hour on the seconds are dropped, 3725 giving "1 h 02 min".
    const long long s = static_cast<long long>(std::llround(sekund));
    char buf[64];
    if (s < 3600) std::snprintf(buf, sizeof buf, "%lld min %02lld s", s / 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%lld h %02lld min", s / 3600, (s / 60) % 60);
    return buf;
}

// Czech takes one form for 1, another for 2 to 4 and a third for the rest, 0 and 22 included.
const char* tvar(long long n, const char* jeden, const char* dva, const char* pet) {
    if (n == 1) return jeden;
    return n >= 2 && n <= 4 ? dva : pet;
}

std::string celeSMezerami(long long x) {
    std::string s = std::to_string(x < 0 ? -x : x);
    // Going from the right keeps the positions still to come valid: 1234567 gets a space at 4,
    // then at 1. The sign is left out until the end, or -123456 would get a space after it.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), " ");
    return x < 0 ? "-" + s : s;
}

namespace {
std::size_t znaku(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}
}  // namespace

std::string zarovnejVlevo(const std::string& s, std::size_t sirka) {
    const std::size_t n = znaku(s);
    // A text that is already wide enough is returned whole, never cut.
    return n >= sirka ? s : s + std::string(sirka - n, ' ');
}

std::string zarovnejVpravo(const std::string& s, std::size_t sirka) {
    const std::size_t n = znaku(s);
    return n >= sirka ? s : std::string(sirka - n, ' ') + s;
}

RadekPrubehu::RadekPrubehu(std::ostream& err, bool zapnuty) : err_(err), zapnuty_(zapnuty) {}

RadekPrubehu::~RadekPrubehu() { smaz(); }

void RadekPrubehu::ukaz(const std::string& text) {
    if (!zapnuty_) return;
    const auto ted = std::chrono::steady_clock::now();
    // An unset posledni_ lets the first text through at once. A text that comes too early is
    // dropped, not kept for later.
    if (posledni_ != std::chrono::steady_clock::time_point{} && ted - posledni_ < std::chrono::milliseconds(100))
        return;
    posledni_ = ted;
    // Never wider than the terminal: a wrapped line could not be redrawn in place.
    std::size_t sirka = 80;
    struct winsize w {};
    // Asked at each drawing, so a resized window is followed; 80 stays when the size cannot be
    // read.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) sirka = w.ws_col;
    std::string radek;
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Stops only at the first byte of a character, so the last one kept is whole. One column
        // stays free, as filling the last could wrap the line.
        if ((c & 0xC0) != 0x80 && ++n > sirka - 1) break;
        radek += text[i];
    }
    err_ << "\r\033[K" << radek << std::flush;
    zobrazen_ = true;
}

void RadekPrubehu::smaz() {
    if (!zapnuty_ || !zobrazen_) return;
    err_ << "\r\033[K" << std::flush;
    zobrazen_ = false;
}

std::string textPrubehuTreninku(const StavTreninkuNaTerminalu& s) {
    if (s.prerusuje) return "Přerušuji: běžící starty dokončí svou epochu…";
    // An empty text means that no run is in progress.
    if (s.bezi <= 0) return "";
    std::string t;
    const bool jeden = s.startu <= 1;
    if (!jeden)
        t = std::to_string(s.startu) + " " + tvar(s.startu, "start", "starty", "startů") + ": běží " +
            std::to_string(s.bezi) + ", hotovo " + std::to_string(s.hotovo) + " · ";
    // The epochs in progress.
    if (s.epochOd == s.epochDo) t += "epocha " + celeSMezerami(s.epochDo + 1);
    else t += "epochy " + celeSMezerami(s.epochOd + 1) + "–" + celeSMezerami(s.epochDo + 1);
    // Epochs count from 0 and are shown from 1. A negative validace means there is none; several
    // runs show the best validation if there is one and otherwise the lowest E.
    if (jeden && s.epochDo > 0) {
        t += " · E = " + desetinne(s.E, 4);
        if (s.validace >= 0) t += " · validace " + desetinne(100.0 * s.validace, 1) + " %";
    } else if (!jeden && s.validace >= 0) {
        t += " · nejlepší validace " + desetinne(100.0 * s.validace, 1) + " %";
    } else if (!jeden && s.epochDo > 0) {
        t += " · nejnižší E " + desetinne(s.E, 4);
    }
    return t + " · " + desetinne(s.prezentaciZaSekundu / 1e6, 2) + " mil. prezentací/s";
}

// Copies well-formed UTF-8 and writes control characters and broken bytes as \x and two hex
// digits, so text from outside cannot move the cursor or break the line. Newline and tab are
// escaped too.
std::string vytisknutelne(std::string_view t) {
    std::string s;
    s.reserve(t.size());
    auto unik = [&](unsigned char c) {
        static const char hex[] = "0123456789abcdef";
        s += "\\x";
        s += hex[c >> 4];
        s += hex[c & 15];
    };
    for (std::size_t i = 0; i < t.size();) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) unik(c);
            else s += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length and the smallest code point of a well-formed sequence.
        const std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        char32_t u = n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
        // The length is checked first, so a sequence cut off by the end of the text is not read
        // past it.
        bool dobre = n > 0 && i + n <= t.size();
        for (std::size_t k = 1; dobre && k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(t[i + k]);
            dobre = (d & 0xc0) == 0x80;
            u = (u << 6) | (d & 0x3f);
        }
        const char32_t nejmensi = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
        // Refuses overlong forms, surrogates, values above U+10FFFF and the control characters
        // U+0080 to U+009F. The bytes c2 85 give (2 << 6) | 5 = 0x85 and are therefore escaped.
        dobre = dobre && u >= nejmensi && u <= 0x10ffff && (u < 0xd800 || u > 0xdfff) && (u < 0x80 || u > 0x9f);
        if (!dobre) {
            // Only one byte is given up, so a good character right after a broken lead byte is
            // still copied.
            unik(c);
            ++i;
            continue;
        }
        s.append(t.substr(i, n));
        i += n;
    }
    return s;
}

std::string procenta(double podil) { return desetinne(100.0 * podil, 1) + " %"; }

std::string procenta(int cast, int celek) { return desetinne(100.0 * cast / celek, 1) + " %"; }

const char* doplnene(const char* text, const std::vector<std::pair<std::string, std::string>>& hodnoty) {
    std::string s = text;
    for (const auto& [nazev, hodnota] : hodnoty) {
        const std::string znacka = "{" + nazev + "}";
        // The search resumes behind the inserted value, so a value containing its own mark does
        // not loop. Marks of later pairs are still replaced inside it.
        for (std::size_t i = s.find(znacka); i != std::string::npos; i = s.find(znacka, i + hodnota.size()))
            s.replace(i, znacka.size(), hodnota);
    }
    // The returned pointer has to outlive the call, as in the const char* fields of Prikaz. A
    // deque does not move its strings when it grows, and this one is never destroyed, so the
    // pointers hold until the program ends.
    static std::deque<std::string>& texty = *new std::deque<std::string>;
    return texty.emplace_back(std::move(s)).c_str();
}
