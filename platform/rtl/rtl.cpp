#include "platform/rtl/rtl.h"

#include <langinfo.h>
#include <locale.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

TFormatSettings FormatSettings;

// ---- locale ---------------------------------------------------------------

namespace {

// Used when the user's locale is not installed: languages whose usual
// decimal mark is a comma. Countries that differ from their language are
// listed first with the full "ll_CC" prefix.
char separatorFromName(const char* name) {
    static const char* const dotCountries[] = {"de_CH", "de_LI", "it_CH", "es_MX", "es_US", "es_PR", "es_DO",
                                               "es_GT", "es_HN", "es_NI", "es_PA", "es_SV", "fr_CH"};
    static const char* const commaLanguages[] = {"af", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es", "et",
                                                 "eu", "fi", "fo", "fr", "gl", "hr", "hu", "hy", "id", "is", "it", "ka",
                                                 "kk", "ky", "lt", "lv", "mk", "mn", "nb", "nl", "nn", "no", "pl", "pt",
                                                 "ro", "ru", "sk", "sl", "sq", "sr", "sv", "tr", "uk", "uz", "vi"};
    for (const char* c : dotCountries)
        if (std::strncmp(name, c, 5) == 0) return '.';
    std::size_t len = 0;
    while (name[len] >= 'a' && name[len] <= 'z') ++len;
    if (len < 2 || len > 3) return '.';
    for (const char* l : commaLanguages)
        if (std::strlen(l) == len && std::strncmp(name, l, len) == 0) return ',';
    return '.';
}

const char* localeName() {
    // POSIX precedence: LC_ALL over LC_NUMERIC over LANG; empty means unset.
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

}  // namespace

void LoadFormatSettings() {
    const char* name = localeName();
    char sep = '.';
    // newlocale leaves the process locale alone (printf keeps writing '.').
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, loc);
        if (radix && radix[0] && !radix[1]) sep = radix[0];
        else sep = separatorFromName(name);
        freelocale(loc);
    } else {
        sep = separatorFromName(name);
    }
    FormatSettings.DecimalSeparator = sep;
}

// ---- integers -------------------------------------------------------------

namespace {

[[noreturn]] void notAnInteger(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid integer value");
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int StrToInt(const std::string& text) {
    if (text.size() == 1) {  // the pattern decoding's case
        const char c = text[0];
        if (c >= '0' && c <= '9') return c - '0';
        notAnInteger(text);
    }
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && isBlank(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p < '0' || *p > '9') notAnInteger(text);
    // Accumulate as a negative number so INT_MIN fits.
    long long value = 0;
    constexpr long long limit = 2147483648LL;
    while (p != end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > limit) notAnInteger(text);
        ++p;
    }
    while (p != end && isBlank(*p)) ++p;
    if (p != end) notAnInteger(text);
    if (!negative && value == limit) notAnInteger(text);
    return static_cast<int>(negative ? -value : value);
}

std::string IntToStr(long long value) { return std::to_string(value); }

// ---- floating point -------------------------------------------------------

// Fixed notation for decimal exponents k_fixedMinExp..k_fixedMaxExp of the value
// rounded to 15 digits: 0.00001 is fixed, 0.0000099 is 9.9E-6; 14 integer digits
// are fixed, 15 (1E14 and up) switch to the exponent form.
namespace {
constexpr int k_digits = 15;
constexpr int k_fixedMinExp = -5;
constexpr int k_fixedMaxExp = k_digits - 2;
}  // namespace

std::string FloatToStr(long double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";

    // "%.14Le" rounds the exact value to 15 significant digits: d.dddddddddddddde±X.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*Le", k_digits - 1, value);
    const char* p = buf;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    char digits[k_digits];
    int n = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && n < k_digits) digits[n++] = *p;
    if (n == 0 || *p != 'e') return "NAN";  // a bit pattern printf does not take as a number
    int exponent = std::atoi(p + 1);
    while (n > 1 && digits[n - 1] == '0') --n;

    const char sep = FormatSettings.DecimalSeparator;
    std::string out;
    out.reserve(32);
    if (negative) out += '-';
    if (exponent < k_fixedMinExp || exponent > k_fixedMaxExp) {
        out += digits[0];
        if (n > 1) {
            out += sep;
            out.append(digits + 1, n - 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += '0';
        out += sep;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, n);
    } else {
        const int intDigits = exponent + 1;
        if (n <= intDigits) {
            out.append(digits, n);
            out.append(static_cast<std::size_t>(intDigits - n), '0');
        } else {
            out.append(digits, intDigits);
            out += sep;
            out.append(digits + intDigits, n - intDigits);
        }
    }
    return out;
}

// ---- date and time --------------------------------------------------------

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

TDateTime systemNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    const long long days =
        daysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)) -
        daysFromCivil(1899, 12, 30);
    const double seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec / 1e9;
    return TDateTime(static_cast<double>(days) + seconds / 86400.0);
}

std::atomic<TNowFunction> nowFunction{nullptr};

}  // namespace

TDateTime Now() {
    TNowFunction f = nowFunction.load(std::memory_order_acquire);
    return f ? f() : systemNow();
}

void SetNowFunction(TNowFunction f) { nowFunction.store(f, std::memory_order_release); }

std::string TimeToStr(TDateTime t) {
    // The sign of a date-time belongs to the day; the time of day is the
    // fraction's magnitude, rounded to milliseconds and shown in whole seconds.
    if (!std::isfinite(t.Val)) return "0:00:00";
    const double frac = std::fabs(t.Val - std::trunc(t.Val));
    long long ms = std::llround(frac * 86400000.0) % 86400000LL;
    const long long secs = ms / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", secs / 3600, secs / 60 % 60, secs % 60);
    return buf;
}
