// The main window's texts and its scroll bar's mapping.
#include "trainer/TextyOkna.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs each position through the mapping and the label text under both decimal separators.
TEST(TextyOknaTest, RequiredErrorFromScrollBarAndItsLabel) {
    struct Pripad {
        int pozice;
        double chyba;
        const char* tecka;
        const char* carka;
    };
    // Position 1 gives exactly 0, and whole values such as the 5 of position 501 print without a
    // separator, so both texts agree there.
    const Pripad pripady[] = {
        {1, 0.0, "0", "0"}, {2, 0.01, "0.01", "0,01"}, {11, 0.1, "0.1", "0,1"}, {501, 5.0, "5", "5"}};
    const char puvodni = FormatSettings.DecimalSeparator;
    for (const Pripad& p : pripady) {
        SCOPED_TRACE(p.pozice);
        const double pozadChyba = pozadovanaChybaZPozice(p.pozice);
        EXPECT_DOUBLE_EQ(pozadChyba, p.chyba);
        // Exact equality with the formula, stricter than the few-ulp tolerance of EXPECT_DOUBLE_EQ
        // above.
        EXPECT_EQ(pozadChyba, p.pozice * 0.01 - 0.01);
        FormatSettings.DecimalSeparator = '.';
        EXPECT_EQ(textPozadovaneChyby(pozadChyba), std::string("Požadovaná chyba E = ") + p.tecka);
        FormatSettings.DecimalSeparator = ',';
        EXPECT_EQ(textPozadovaneChyby(pozadChyba), std::string("Požadovaná chyba E = ") + p.carka);
    }
    // FormatSettings is global, so later tests would otherwise inherit the comma.
    FormatSettings.DecimalSeparator = puvodni;
}

TEST(CasUceniTest, LongTimeOfDayWithoutDays) {
    EXPECT_EQ(textCasuUceni(TDateTime(0.0)), "Celkový čas učení 0:00:00");
    // Two whole days plus 3725 seconds: only the fraction of the day shows, as 1:02:05.
    EXPECT_EQ(textCasuUceni(TDateTime(2.0 + (3600.0 + 2 * 60 + 5) / 86400)), "Celkový čas učení 1:02:05");
}

}  // namespace
