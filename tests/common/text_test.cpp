/*
 * Checks the conversion of an 88-character picture line to values and back, and the conversion of
 * ten answers to a decimal code or a message. Most line tests go through decode(), which gathers
 * what the callback of hodnotyVzoru receives together with the error text, so one result shows
 * both how far decoding came and why it ended. The report tests fill a TStrings, let
 * vyhodnoceniOdpovedi append to it and compare the resulting text.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/Odpovedi.h"
#include "common/Vzor.h"
#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/TStrings.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/ParamName.h"

namespace {

using Answers = std::array<int32_t, 10>;

// ---- kodOdpovedi / vyhodnoceniOdpovedi -------------------------------------

TEST(KodOdpovedi, SumsThePowersOfTheActiveAnswers) {
    for (int i = 0; i < 10; ++i) {
        Answers a{};
        a[static_cast<std::size_t>(i)] = 1;
        int32_t expected = 1;
        // Answer i weighs 10 to the power 9 - i, so the first answer is the leftmost digit: i = 2
        // gives 10000000 and i = 9 gives 1.
        for (int p = 0; p < 9 - i; ++p) expected *= 10;
        EXPECT_EQ(kodOdpovedi(a.data()), expected) << i;
    }
    Answers all;
    all.fill(1);
    // The largest code possible, with every answer active; it still fits into int32_t, whose
    // maximum is 2147483647.
    EXPECT_EQ(kodOdpovedi(all.data()), 1111111111);
    // Answers 0, 2 and 9 are active: 1000000000 + 10000000 + 1.
    EXPECT_EQ(kodOdpovedi(Answers{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}.data()), 1010000001);
    // only the value 1 is active
    EXPECT_EQ(kodOdpovedi(Answers{2, -1, 11, 0, 0, 0, 0, 0, 0, 1}.data()), 1);
}

// One call of the report: the text already in the view, the ten answers, and the complete text
// expected afterwards, line breaks included.
struct ReportCase {
    std::string name;
    Answers answers;
    std::string before;
    std::string after;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ReportTable : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTable, AddsTheMessage) {
    const ReportCase& c = GetParam();
    TStrings view;
    view.SetText(c.before);
    vyhodnoceniOdpovedi(view, c.answers.data());
    // Comparing all of the text also proves that what stood there before is kept and that the
    // message is appended behind it.
    EXPECT_EQ(view.Text(), c.after);
}

const std::string k_vystup = "Výstup sítě: ";
const std::string k_nejasne = "Číslo nebylo jednoznačně rozpoznáno\r\nMůže to být: \r\n";

// Answer i stands for digit 9 - i, so a 1 at index 6 reports a 3, and the ambiguous list runs from
// high digits to low. That list ends without a line break, unlike the other two messages.
std::vector<ReportCase> reportCases() {
    std::vector<ReportCase> cases = {
        {"nothing", {}, "", "\r\n\r\nNenalezena žádná podobnost\r\n"},
        {"digit3",
         {0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
         k_vystup + "0000001000",
         k_vystup + "0000001000\r\n\r\nZnak byl rozpoznán jako 3\r\n"},
        {"nothingAfterOutput",
         {},
         k_vystup + "0000000000",
         k_vystup + "0000000000\r\n\r\nNenalezena žádná podobnost\r\n"},
        {"digits7and2",
         {0, 0, 1, 0, 0, 0, 0, 1, 0, 0},
         k_vystup + "0010000100",
         k_vystup + "0010000100\r\n\r\n" + k_nejasne + "7, 2"},
        {"neighbours", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, "", "\r\n\r\n" + k_nejasne + "9, 8"},
        {"allTen", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "", "\r\n\r\n" + k_nejasne + "9, 8, 7, 6, 5, 4, 3, 2, 1, 0"},
        {"twoIsInactive", {0, 0, 2, 0, 0, 0, 0, 0, 0, 1}, "", "\r\n\r\nZnak byl rozpoznán jako 0\r\n"},
        {"onlyOtherValues", {2, 2, 2, -1, 0, 0, 7, 0, 0, 100}, "", "\r\n\r\nNenalezena žádná podobnost\r\n"},
        {"textEndingWithBreak",
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "prev\r\n",
         "prev\r\n\r\n\r\nZnak byl rozpoznán jako 9\r\n"},
    };
    // every single digit
    for (int d = 0; d < 10; ++d) {
        ReportCase c{
            "single" + std::to_string(d), {}, "x", "x\r\n\r\nZnak byl rozpoznán jako " + std::to_string(d) + "\r\n"};
        // The same reversed order: digit 0 sets the last answer and digit 9 the first.
        c.answers[static_cast<std::size_t>(9 - d)] = 1;
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ReportTable, ::testing::ValuesIn(reportCases()),
                         [](const auto& info) { return info.param.name; });

TEST(VyhodnoceniOdpovedi, AmbiguousListStandsOnItsOwnLine) {
    TStrings view;
    vyhodnoceniOdpovedi(view, Answers{0, 0, 1, 0, 0, 0, 0, 1, 0, 0}.data());
    // Two empty lines, the two lines of the message and the list itself make five.
    ASSERT_EQ(view.Count(), 5);
    EXPECT_EQ(view[2], "Číslo nebylo jednoznačně rozpoznáno");
    EXPECT_EQ(view[3], "Může to být: ");
    EXPECT_EQ(view[4], "7, 2");
}

// ---- hodnotyVzoru -------------------------------------------------------------

// The link program's sample of the digit 1.
const std::string k_jednicka =
    "0000000000001100000111000011010011100100000001000000010000000100000011000000100000000000";

// After a failure, values holds what was delivered before the throw, so its size is the position
// where decoding stopped.
struct Decoded {
    std::vector<int> values;  // values[k] delivered for position k, in order
    std::string error;        // message of the conversion error, if any
};

Decoded decode(std::string_view line) {
    Decoded d;
    try {
        hodnotyVzoru(line, [&](int k, int value) {
            // The number of values stored so far is the position due next, so a skipped, repeated
            // or swapped position shows up at once.
            EXPECT_EQ(k, static_cast<int>(d.values.size())) << "positions out of order";
            d.values.push_back(value);
        });
    } catch (const EConvertError& e) {
        d.error = e.Message();
    }
    return d;
}

TEST(HodnotyVzoru, DecodesEveryPositionInOrder) {
    Decoded zeros = decode(std::string(88, '0'));
    EXPECT_EQ(zeros.error, "");
    EXPECT_EQ(zeros.values, std::vector<int>(88, 0));

    Decoded one = decode(k_jednicka);
    ASSERT_EQ(one.values.size(), 88u);
    for (int k = 0; k < 88; ++k)
        EXPECT_EQ(one.values[static_cast<std::size_t>(k)], k_jednicka[static_cast<std::size_t>(k)] - '0') << k;
}

TEST(HodnotyVzoru, OtherDigitsGiveTheirValue) {
    for (int k : {0, 9, 41, 87}) {
        std::string line(88, '0');
        line[static_cast<std::size_t>(k)] = '2';
        // The modulo wraps the neighbour of position 87 round to 0, keeping the index inside the
        // line.
        line[static_cast<std::size_t>((k + 1) % 88)] = '9';
        Decoded d = decode(line);
        ASSERT_EQ(d.values.size(), 88u) << d.error;
        EXPECT_EQ(d.values[static_cast<std::size_t>(k)], 2);
        EXPECT_EQ(d.values[static_cast<std::size_t>((k + 1) % 88)], 9);
    }
}

// Position is both the index of the first character that fails and the number of values delivered
// before it. For a line that is too short it equals the line's length.
struct FailCase {
    std::string line;
    std::size_t position;
    std::string message;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << "at " << c.position << " of " << c.line.size() << ": " << ::testing::PrintToString(c.message);
}

// The bad byte and its place, or the end of a short line.
std::string failName(const FailCase& c) {
    // A position equal to the length means the line ran out, so there is no byte to name the case
    // after.
    if (c.position < c.line.size())
        return wbtest::ParamName(c.line.substr(c.position, 1)) + "At" + std::to_string(c.position);
    return "EndAt" + std::to_string(c.position);
}

class HodnotyVzoruFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(HodnotyVzoruFails, StopsAtTheFirstBadPositionAfterDeliveringTheOthers) {
    const FailCase& c = GetParam();
    Decoded d = decode(c.line);
    EXPECT_EQ(d.error, c.message);
    ASSERT_EQ(d.values.size(), c.position);
    for (std::size_t k = 0; k < c.position; ++k) EXPECT_EQ(d.values[k], c.line[k] - '0') << k;
}

// The sample of the digit 1 with one character replaced; k must be below 88.
std::string with(std::size_t k, char c) {
    std::string line = k_jednicka;
    line[k] = c;
    return line;
}

// The message for the zero byte is built with its length of 32, because a plain literal would be
// cut at the embedded zero. The carriage return case shows that a line ending within the first 88
// characters is an error and is not skipped.
INSTANTIATE_TEST_SUITE_P(Table, HodnotyVzoruFails,
                         ::testing::Values(FailCase{k_jednicka.substr(0, 87), 87, "'' is not a valid integer value"},
                                           FailCase{"", 0, "'' is not a valid integer value"},
                                           FailCase{with(9, 'x'), 9, "'x' is not a valid integer value"},
                                           FailCase{with(0, ' '), 0, "' ' is not a valid integer value"},
                                           FailCase{with(30, '-'), 30, "'-' is not a valid integer value"},
                                           FailCase{with(50, '\0'), 50,
                                                    std::string("'\0' is not a valid integer value", 32)},
                                           FailCase{with(87, '\r'), 87, "'\r' is not a valid integer value"}),
                         [](const auto& i) { return failName(i.param); });

// StrToInt serves as the reference for all 256 byte values, so no list of accepted characters is
// kept here. Where it throws, decoding has to stop at position 40 with the same message; where it
// does not, the values must agree.
TEST(HodnotyVzoru, EveryByteDecodesAsStrToIntConvertsIt) {
    for (int b = 0; b < 256; ++b) {
        const std::string znak(1, static_cast<char>(b));
        std::string line(88, '0');
        line[40] = znak[0];
        Decoded d = decode(line);
        try {
            const int expected = StrToInt(znak);
            EXPECT_EQ(d.error, "") << b;
            ASSERT_EQ(d.values.size(), 88u) << b;
            EXPECT_EQ(d.values[40], expected) << b;
        } catch (const EConvertError& e) {
            EXPECT_EQ(d.error, e.Message()) << b;
            EXPECT_EQ(d.values.size(), 40u) << b;
        }
    }
}

TEST(HodnotyVzoru, IgnoresWhatFollowsThe88thCharacter) {
    Decoded d = decode(k_jednicka + "xyz0101");
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.values.size(), 88u);

    // A view that ends exactly at the end of its storage: AddressSanitizer
    // catches any read past position 87.
    std::unique_ptr<char[]> exact(new char[88]);
    std::copy(k_jednicka.begin(), k_jednicka.end(), exact.get());
    EXPECT_EQ(decode(std::string_view(exact.get(), 88)).values.size(), 88u);
}

TEST(HodnotyVzoru, ArrayFormFillsUpToTheFailure) {
    int values[88];
    // The sample holds only 0 and 1, so a remaining -1 marks an element that was never written.
    std::fill(std::begin(values), std::end(values), -1);
    EXPECT_THROW(hodnotyVzoru(with(9, 'x'), values), EConvertError);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(values[k], k_jednicka[static_cast<std::size_t>(k)] - '0') << k;
    for (int k = 9; k < 88; ++k) EXPECT_EQ(values[k], -1) << k;

    hodnotyVzoru(k_jednicka, values);
    // The round trip gives the same line back because each value is 0 or 1; vzorZHodnot would
    // write any other value as 0.
    EXPECT_EQ(vzorZHodnot(values), k_jednicka);
}

TEST(HodnotyVzoru, DecodingALineOfTheListDoesNotAllocate) {
    // The trainer decodes a line at every presentation.
    TStrings list;
    for (int i = 0; i < 100; ++i) list.Add(k_jednicka);
    ASSERT_EQ(list.Count(), 100);
    // Taken after the list is filled, since adding lines allocates; only the decoding loop lies
    // between the two readings.
    const long long before = alloc_counter::allocations();
    long long sum = 0;
    for (int i = 0; i < list.Count(); ++i) hodnotyVzoru(list.LineView(i), [&](int, int v) { sum += v; });
    EXPECT_EQ(alloc_counter::allocations(), before);
    // The sample has 18 black pixels, so a hundred lines add up to 1800. The sum also shows that
    // the loop really decoded them.
    EXPECT_EQ(sum, 100 * 18);
}

TEST(VzorZHodnot, OnlyTheValueOneIsBlack) {
    int values[88] = {};
    values[0] = 1;
    values[1] = 2;
    values[87] = 1;
    // Neither 2 nor -1 counts as black, so positions 1 and 5 come out as 0 among the 86 zeros
    // expected below.
    values[5] = -1;
    const std::string line = vzorZHodnot(values);
    ASSERT_EQ(line.size(), 88u);
    EXPECT_EQ(line, "1" + std::string(86, '0') + "1");
}

}  // namespace
