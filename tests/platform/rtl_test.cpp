/*
 * Checks the conversions between text and numbers, the choice of the decimal separator, and the
 * clock with its time format. Most checks are tables: a case struct feeds a parameterized test, a
 * PrintTo overload describes a failing row, and ParamName or localeName turns a row into a test
 * name. The random test of FloatToStr leans on isNumberText, which has a test of its own. The
 * separator in FormatSettings, the environment and the function behind Now are shared by the whole
 * process, so code that changes them sets them again before the next test runs.
 */
#include "platform/rtl/rtl.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "tests/support/AllocCounter.h"
#include "tests/support/ParamName.h"

namespace {

// ---- StrToInt / IntToStr ---------------------------------------------------

struct IntCase {
    std::string text;
    int value;
};

// GoogleTest finds this overload by the argument type. PrintToString quotes and escapes the text,
// so the blanks and the tab of some rows stay visible in a failure.
void PrintTo(const IntCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text) << " is " << c.value; }

class StrToIntValid : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntValid, Converts) { EXPECT_EQ(StrToInt(GetParam().text), GetParam().value); }

// The rows accept blanks on either side, an explicit plus and leading zeros, which stay decimal:
// "007" is 7. The last two are the ends of the int range.
INSTANTIATE_TEST_SUITE_P(Table, StrToIntValid,
                         ::testing::Values(IntCase{"0", 0}, IntCase{"7", 7}, IntCase{"9", 9}, IntCase{"-12", -12},
                                           IntCase{"+5", 5}, IntCase{"  42  ", 42}, IntCase{"\t3", 3},
                                           IntCase{"007", 7}, IntCase{"-0", 0}, IntCase{"2147483647", INT_MAX},
                                           IntCase{"-2147483648", INT_MIN}),
                         [](const auto& i) { return wbtest::ParamName(i.param.text); });

class StrToIntInvalid : public ::testing::TestWithParam<std::string> {};

TEST_P(StrToIntInvalid, ThrowsWithTheText) {
    const std::string& text = GetParam();
    try {
        StrToInt(text);
        // Without this line a call that returned normally would leave the test green, since the
        // checks stand in the catch block.
        FAIL() << "no error for '" << text << "'";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + text + "' is not a valid integer value");
        // EXPECT_STREQ compares up to the first NUL, the line above the whole string. For the rows
        // with an embedded NUL only the comparison of Message() sees the rest of the text.
        EXPECT_STREQ(e.what(), e.Message().c_str());
    }
}

// The explicit lengths keep the NUL bytes in the strings; built from the bare literal, "1\0" would
// become "1", which is valid. 2147483648 and -2147483649 lie one step outside the int range.
INSTANTIATE_TEST_SUITE_P(Table, StrToIntInvalid,
                         ::testing::Values("", " ", "x", "1x", "x1", "1 2", "+", "-", "--1", "1.0", "0x10", "$10",
                                           "2147483648", "-2147483649", "99999999999999999999999",
                                           std::string("1\0", 2), std::string("\0", 1), "\xc3\xa1"),
                         [](const auto& i) { return wbtest::ParamName(i.param); });

TEST(StrToInt, ConversionErrorIsAnException) {
    // Windows catch the base class; the message must survive the slicing-free catch.
    try {
        StrToInt("a");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "'a' is not a valid integer value");
    }
}

TEST(StrToInt, OneCharacterSuccessDoesNotAllocate) {
    // The trainer converts 88 such texts per presentation.
    const std::string texts[] = {"0", "1", "7"};
    // The counter is read after the strings are built, so that only the conversions in the loop
    // are measured.
    const long long before = alloc_counter::allocations();
    int sum = 0;
    for (int i = 0; i < 1000; ++i) sum += StrToInt(texts[i % 3]);
    EXPECT_EQ(alloc_counter::allocations(), before);
    // Three texts in a row add 0 + 1 + 7 = 8. 1000 calls are 333 such rounds and one more call
    // with i = 999, which takes "0" and adds nothing.
    EXPECT_EQ(sum, 333 * 8 + 0);
}

TEST(IntToStr, Decimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-45), "-45");
    EXPECT_EQ(IntToStr(1111111111), "1111111111");
    // The smallest long long has no positive counterpart, so a conversion that simply negated it
    // first would overflow.
    EXPECT_EQ(IntToStr(LLONG_MIN), "-9223372036854775808");
}

// ---- FloatToStr -------------------------------------------------------------

class SeparatorGuard {
public:
    // Saves the global separator and replaces it for the life of the guard. The destructor puts it
    // back even when a failed ASSERT leaves the test early.
    explicit SeparatorGuard(char c) : old_(FormatSettings.DecimalSeparator) { FormatSettings.DecimalSeparator = c; }
    ~SeparatorGuard() { FormatSettings.DecimalSeparator = old_; }

private:
    char old_;
};

struct FloatCase {
    // A float or double widens to long double without change, so its own rounding error reaches
    // FloatToStr: 0.1f gives "0.100000001490116", while 0.1 differs from a tenth only beyond the
    // 15th digit and gives "0.1".
    long double value;
    const char* text;
};

void PrintTo(const FloatCase& c, std::ostream* os) {
    *os << std::setprecision(std::numeric_limits<long double>::max_digits10) << c.value << " as \"" << c.text << '"';
}

class FloatToStrTable : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatToStrTable, Formats) {
    SeparatorGuard dot('.');
    EXPECT_EQ(FloatToStr(GetParam().value), GetParam().text);
}

// The required error of the scroll bar, computed as the trainer does.
double pozadChyba(int position) { return position * 0.01 - 0.01; }

// The digits are rounded to 15 before the notation is chosen: 999999999999999.9 becomes 1E15.
// 16777217 does not fit the 24-bit significand of a float, so the literal itself is already
// 16777216. For the scroll bar, position 1 gives 0.01 - 0.01 = 0 and position 501 gives 5.01 -
// 0.01 = 5.
INSTANTIATE_TEST_SUITE_P(
    Table, FloatToStrTable,
    ::testing::Values(
        FloatCase{0.0L, "0"}, FloatCase{-0.0L, "0"}, FloatCase{0.1f, "0.100000001490116"}, FloatCase{0.1, "0.1"},
        FloatCase{-0.1f, "-0.100000001490116"}, FloatCase{1.5, "1.5"}, FloatCase{-2.25, "-2.25"},
        FloatCase{100.0, "100"}, FloatCase{1.0 / 3, "0.333333333333333"}, FloatCase{2.0 / 3, "0.666666666666667"},
        FloatCase{0.5f, "0.5"}, FloatCase{pozadChyba(1), "0"}, FloatCase{pozadChyba(2), "0.01"},
        FloatCase{pozadChyba(11), "0.1"}, FloatCase{pozadChyba(501), "5"},
        // small magnitudes: 1E-5 is the last fixed one
        FloatCase{1e-5, "0.00001"}, FloatCase{0.000123, "0.000123"}, FloatCase{9.99e-6, "9.99E-6"},
        FloatCase{1.5e-7, "1.5E-7"}, FloatCase{-1.5e-7, "-1.5E-7"}, FloatCase{1e-300, "1E-300"},
        FloatCase{9.9999999999999999e-6L, "0.00001"},  // rounds up into fixed range
        FloatCase{4.9406564584124654e-324, "4.94065645841247E-324"}, FloatCase{1e-45f, "1.40129846432482E-45"},
        // large magnitudes: 14 integer digits are fixed, 15 are not
        FloatCase{12345678901234.0, "12345678901234"}, FloatCase{99999999999999.9L, "99999999999999.9"},
        FloatCase{1e14, "1E14"}, FloatCase{123456789012345.0, "1.23456789012345E14"},
        FloatCase{999999999999999.9L, "1E15"}, FloatCase{1e20, "1E20"}, FloatCase{-3e38f, "-3.00000000549776E38"},
        FloatCase{DBL_MAX, "1.79769313486232E308"}, FloatCase{LDBL_MAX, "1.18973149535723E4932"},
        FloatCase{1234.5678f, "1234.56774902344"}, FloatCase{16777217.0f, "16777216"}, FloatCase{INFINITY, "INF"},
        FloatCase{-INFINITY, "-INF"}, FloatCase{NAN, "NAN"}),
    // several values give the same text: the position tells them apart
    [](const auto& i) { return wbtest::ParamName(i.param.text) + "_" + std::to_string(i.index); });

// The separator replaces the point in fixed and in exponent notation alike. Texts without a
// fraction, such as "100" and "1E20", must not gain one.
TEST(FloatToStr, UsesTheDecimalSeparator) {
    SeparatorGuard comma(',');
    EXPECT_EQ(FloatToStr(0.1f), "0,100000001490116");
    EXPECT_EQ(FloatToStr(-1.5e-7), "-1,5E-7");
    EXPECT_EQ(FloatToStr(0.01), "0,01");
    EXPECT_EQ(FloatToStr(100.0), "100");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
}

// -?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?(E-?[1-9][0-9]*)?  (std::regex trips a
// false maybe-uninitialized warning in GCC 12 sanitizer builds.)
static bool isNumberText(const std::string& t) {
    // i moves over the text part by part and each optional part is skipped when its first
    // character is missing. The text matches only if i ends exactly at its length.
    std::size_t i = 0;
    // The bound is tested first, so asking for a digit past the end is simply false and the loops
    // below stop there.
    const auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    if (i < t.size() && t[i] == '-') ++i;
    if (!digit(i)) return false;
    // A leading zero must stand alone. In "01" i stops at 1, no later part takes the '1', and the
    // comparison at the end fails.
    if (t[i] == '0') {
        ++i;
    } else {
        while (digit(i)) ++i;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        const std::size_t start = i;
        while (digit(i)) ++i;
        // "1." has no digit after the point and leaves i at start; "1.50" ends in a zero. The
        // order matters little to the result but keeps t[i - 1] a digit of the fraction.
        if (i == start || t[i - 1] == '0') return false;
    }
    if (i < t.size() && t[i] == 'E') {
        ++i;
        if (i < t.size() && t[i] == '-') ++i;
        // Rejects a missing exponent, a plus sign and a leading zero: "1E", "1E+5" and "1E05".
        if (!digit(i) || t[i] == '0') return false;
        while (digit(i)) ++i;
    }
    // Leftover characters end up here: for "1e5" and "1,5" i stays at 1 while the size is 3.
    return i == t.size();
}

TEST(FloatToStr, NumberTextCheckerRejectsWhatIsNotANumber) {
    for (const char* bad : {"", "-", "01", "1.", "1.50", "1E", "1E+5", "1E05", "1e5", "1,5", "INF", "NAN"})
        EXPECT_FALSE(isNumberText(bad)) << bad;
    for (const char* good : {"0", "-0.5", "10", "1.25E-7", "1E20", "123.456"}) EXPECT_TRUE(isNumberText(good)) << good;
}

TEST(FloatToStr, EveryFiniteResultIsACConstantOfThe15DigitValue) {
    // The export writes these texts into C source; they must parse as C and
    // give back the value rounded to 15 significant digits.
    SeparatorGuard dot('.');
    // The fixed seed repeats the same values on every run of a given build, so a failure can be
    // reproduced.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    std::uniform_int_distribution<int> exp10(-40, 40);
    for (int i = 0; i < 4000; ++i) {
        long double v = mant(rng) * std::pow(10.0L, exp10(rng));
        if (i % 2) v = -v;
        // Every third value is narrowed to float and widened again, which gives it the long tail
        // of digits a float has. The limits keep the cast inside the normal float range, roughly
        // 1.2E-38 to 3.4E38.
        if (i % 3 == 0 && std::fabs(v) < 1e38L && std::fabs(v) > 1e-37L) v = static_cast<float>(v);
        const std::string t = FloatToStr(v);
        ASSERT_TRUE(isNumberText(t)) << t;
        std::size_t significant = 0;
        bool leading = true;
        // Counts the digits from the first nonzero one on: "0.00123" gives 3. Without an 'E' find
        // returns npos and substr takes the whole text; the digits of an exponent are left out.
        for (char c : t.substr(0, t.find('E'))) {
            if (c < '0' || c > '9') continue;
            if (c != '0') leading = false;
            if (!leading) ++significant;
        }
        ASSERT_LE(significant, 15u) << t;
        char expected[64];
        // One digit before the point and 14 after it make 15 significant digits.
        std::snprintf(expected, sizeof expected, "%.14Le", v);
        // Both texts are read back and compared as numbers, because the notation may differ:
        // "0.00001" against "1.00000000000000e-05".
        ASSERT_EQ(std::strtold(t.c_str(), nullptr), std::strtold(expected, nullptr)) << t;
    }
}

// ---- LoadFormatSettings -----------------------------------------------------

struct LocaleCase {
    // In these three fields nullptr means that the variable is not set, and "" that it is set but
    // empty. Both kinds occur in the table.
    const char* lcAll;
    const char* lcNumeric;
    const char* lang;
    char separator;
};

// The variables set, in order of precedence; an empty value is named too.
std::string localeName(const LocaleCase& c, bool forName) {
    std::string out;
    auto add = [&](const char* var, const char* value) {
        if (!value) return;
        if (!out.empty()) out += forName ? "_" : " ";
        // For messages the raw values are kept, as in "LANG=cs_CZ.UTF-8". Test names allow only
        // letters, digits and underscores, so there the same row becomes "LANG_cs_CZ_UTF_8".
        if (!forName) {
            out += std::string(var) + "=" + value;
            return;
        }
        out += var;
        out += "_";
        if (!*value) out += "Empty";
        for (const char* v = value; *v; ++v) out += std::isalnum(static_cast<unsigned char>(*v)) ? *v : '_';
    };
    add("LC_ALL", c.lcAll);
    add("LC_NUMERIC", c.lcNumeric);
    add("LANG", c.lang);
    return out.empty() ? "NothingSet" : out;
}

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << localeName(c, false) << " gives '" << c.separator << "'"; }

class LoadFormatSettingsTable : public ::testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override {
        for (const char* v : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* old = std::getenv(v);
            // The value is copied because later setenv calls may invalidate the pointer from
            // getenv. The optional keeps an unset variable apart from an empty one, so TearDown
            // can restore either state.
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        FormatSettings.DecimalSeparator = '.';
    }
    static void put(const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(LoadFormatSettingsTable, TakesTheSeparatorFromTheLocale) {
    const LocaleCase& c = GetParam();
    // All three variables are set or removed for every row; otherwise one left from the
    // surrounding environment could take precedence over the row's own.
    put("LC_ALL", c.lcAll);
    put("LC_NUMERIC", c.lcNumeric);
    put("LANG", c.lang);
    // No row expects '?', so the test fails if LoadFormatSettings leaves the separator untouched,
    // even where the answer is the usual point.
    FormatSettings.DecimalSeparator = '?';
    LoadFormatSettings();
    EXPECT_EQ(FormatSettings.DecimalSeparator, c.separator);
}

// The answers hold whether or not the locales are installed.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadFormatSettingsTable,
    ::testing::Values(LocaleCase{nullptr, nullptr, nullptr, '.'}, LocaleCase{nullptr, nullptr, "cs_CZ.UTF-8", ','},
                      LocaleCase{nullptr, nullptr, "cs_CZ", ','}, LocaleCase{nullptr, nullptr, "sk_SK.UTF-8", ','},
                      LocaleCase{nullptr, nullptr, "de_DE@euro", ','}, LocaleCase{nullptr, nullptr, "pt_BR.UTF-8", ','},
                      LocaleCase{nullptr, nullptr, "ru", ','}, LocaleCase{nullptr, nullptr, "en_US.UTF-8", '.'},
                      LocaleCase{nullptr, nullptr, "ja_JP.UTF-8", '.'},
                      LocaleCase{nullptr, nullptr, "de_CH.UTF-8", '.'}, LocaleCase{nullptr, nullptr, "C.UTF-8", '.'},
                      LocaleCase{nullptr, nullptr, "POSIX", '.'}, LocaleCase{nullptr, nullptr, "", '.'},
                      LocaleCase{nullptr, nullptr, "csx_CZ", '.'},
                      // precedence: LC_ALL, then LC_NUMERIC, then LANG; empty means unset
                      LocaleCase{"C", nullptr, "cs_CZ.UTF-8", '.'}, LocaleCase{"", nullptr, "cs_CZ.UTF-8", ','},
                      LocaleCase{nullptr, "de_DE.UTF-8", "en_US.UTF-8", ','},
                      LocaleCase{nullptr, "en_GB.UTF-8", "fr_FR.UTF-8", '.'},
                      LocaleCase{"pl_PL.UTF-8", "en_US.UTF-8", "en_US.UTF-8", ','}),
    [](const auto& i) { return localeName(i.param, true); });

// ---- date and time ----------------------------------------------------------

TDateTime fixedClock() { return TDateTime(45000.25); }

TEST(Now, SettableClockAndSystemClock) {
    SetNowFunction(fixedClock);
    EXPECT_EQ(Now(), TDateTime(45000.25));
    // A null function switches Now back to the system clock, which the rest of the test needs.
    SetNowFunction(nullptr);

    // In UTC the day count is the Unix time plus the 25569 days from 1899-12-30.
    const char* oldTz = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. tzset then makes the C
    // library read the changed TZ, here and again after it is restored.
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const double expected = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
    const double got = Now().Val;
    if (oldTz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    // std::time gives whole seconds and the clock runs on between the two readings, so two
    // seconds, as a fraction of a day, are allowed.
    EXPECT_NEAR(got, expected, 2.0 / 86400.0);
}

struct TimeCase {
    double days;
    const char* text;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << std::setprecision(std::numeric_limits<double>::max_digits10) << c.days << " days as " << c.text;
}

class TimeToStrTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeToStrTable, Formats) { EXPECT_EQ(TimeToStr(TDateTime(GetParam().days)), GetParam().text); }

constexpr double k_sec = 1.0 / 86400.0;

// Only the part of the day counts. 3661 s are 1 h + 1 min + 1 s; -1.25 gives 6:00:00, as the
// fraction is taken by its size, 0.25 * 24 h. The difference from 23:00 to 10:00 of the next day
// is 11 hours. Values that are not finite show as midnight.
INSTANTIATE_TEST_SUITE_P(Table, TimeToStrTable,
                         ::testing::Values(TimeCase{0.0, "0:00:00"}, TimeCase{0.5, "12:00:00"},
                                           TimeCase{1.5, "12:00:00"}, TimeCase{3661 * k_sec, "1:01:01"},
                                           TimeCase{10 * 3600 * k_sec, "10:00:00"}, TimeCase{86399 * k_sec, "23:59:59"},
                                           TimeCase{59.4 * k_sec, "0:00:59"},
                                           TimeCase{59.9996 * k_sec, "0:01:00"},     // rounded to milliseconds first
                                           TimeCase{86399.9996 * k_sec, "0:00:00"},  // a whole day, dropped
                                           TimeCase{45000.75, "18:00:00"}, TimeCase{-1.25, "6:00:00"},
                                           TimeCase{(45001 + 10.0 / 24) - (45000 + 23.0 / 24), "11:00:00"},
                                           TimeCase{NAN, "0:00:00"}, TimeCase{INFINITY, "0:00:00"}),
                         // several times give the same text: the position tells them apart
                         [](const auto& i) { return wbtest::ParamName(i.param.text) + "_" + std::to_string(i.index); });

}  // namespace
