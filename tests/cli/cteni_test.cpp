// The export reader: what the trainer writes reads back bit for bit, every
// value means what it means to a C compiler, and what is not an export of
// this network is refused with a message that names what is wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "files/CteniVah.h"
#include "files/Vahy.h"
#include "tests/support/TempDirTest.h"
#include "training/trenovani.h"

namespace {

// Comparing bits tells -0 from 0, which == on floats treats as equal.
std::uint32_t bity(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float zBitu(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// The 1396 values of the four arrays in file order.
std::vector<float> hodnoty(const VahyExportu& v) {
    // Each two-dimensional array is read as one run, row by row: 88 * 14 = 1232 values, then 14 *
    // 10 = 140, then 14 and 10 thresholds.
    const float* p = &v.wSkryt[0][0];
    std::vector<float> h(p, p + k_neur_vstup * k_neur_skryt);
    h.insert(h.end(), &v.wVyst[0][0], &v.wVyst[0][0] + k_neur_skryt * k_neur_vystup);
    h.insert(h.end(), v.skrytPrahy, v.skrytPrahy + k_neur_skryt);
    h.insert(h.end(), v.vystPrahy, v.vystPrahy + k_neur_vystup);
    return h;
}

// Goes through VahyExportu so that a network and a read export are listed in the same order and
// can be compared by index.
std::vector<float> hodnoty(const NeuronovaSit& s) {
    VahyExportu v;
    std::memcpy(v.wSkryt, s.wSkryt, sizeof v.wSkryt);
    std::memcpy(v.wVyst, s.wVyst, sizeof v.wVyst);
    std::memcpy(v.skrytPrahy, s.skrytPrahy, sizeof v.skrytPrahy);
    std::memcpy(v.vystPrahy, s.vystPrahy, sizeof v.vystPrahy);
    return hodnoty(v);
}

// The shape of wSkryt in a made-up export: the number of its rows and of
// the values in its first row.
struct Tvar {
    // The defaults give a valid export; a test changes one of them to get a wrong row count or a
    // first row of the wrong length.
    int radku = k_neur_vstup;
    int prvniRadek = k_neur_skryt;
};

// An export text with the given values in file order (repeated as needed),
// laid out as the trainer writes it.
std::string exportZ(const std::vector<std::string>& cisla, Tvar tvar = {}) {
    // The counter is shared by all rows and arrays, so the values run on: with three of them, the
    // second row starts at 14 % 3 = 2, the third value. The list must not be empty, because its
    // size is the divisor.
    std::size_t i = 0;
    auto radek = [&](int n) {
        std::string s = "{";
        for (int k = 0; k < n; ++k) s += (k ? "," : "") + cisla[i++ % cisla.size()];
        return s + "}";
    };
    std::string t = "float wSkryt[k_neur_vstup][k_neur_skryt] = {\r\n";
    for (int r = 0; r < tvar.radku; ++r)
        t += radek(r == 0 ? tvar.prvniRadek : k_neur_skryt) + (r + 1 < tvar.radku ? ",\r\n" : "\r\n");
    t += "}\r\n;\r\rfloat wVyst[k_neur_skryt][k_neur_vystup] = {\r\n";
    for (int r = 0; r < k_neur_skryt; ++r) t += radek(k_neur_vystup) + (r + 1 < k_neur_skryt ? ",\r\n" : "\r\n");
    t += "}\r\n;\r\rfloat skrytPrahy[k_neur_skryt] = " + radek(k_neur_skryt) + ";\r\r";
    t += "float vystPrahy[k_neur_vystup] = " + radek(k_neur_vystup) + ";";
    return t;
}

// Replaces the first occurrence only. Text that is not found fails the test, since otherwise a
// case would go on with the unchanged export.
std::string nahrad(std::string s, const std::string& co, const std::string& cim) {
    const std::size_t i = s.find(co);
    EXPECT_NE(i, std::string::npos) << co;
    if (i != std::string::npos) s.replace(i, co.size(), cim);
    return s;
}

class CteniTest : public TempDirTest {};

TEST_F(CteniTest, TheTrainersExportReadsBackBitForBitInEitherLocale) {
    // Weights of every kind: random bit patterns of finite floats (huge,
    // tiny, subnormal), values the listing writes in scientific notation.
    NeuronovaSit sit;
    // The fixed seed makes the same weights on every run. Patterns with all exponent bits set are
    // infinities or NaN, so they are drawn again until the float is finite.
    std::mt19937 g(5);
    float* w = &sit.wSkryt[0][0];
    for (int i = 0; i < k_neur_vstup * k_neur_skryt; ++i) {
        float f;
        do f = zBitu(static_cast<std::uint32_t>(g()));
        while (!std::isfinite(f));
        w[i] = f;
    }
    const float zvlastni[] = {0.1f,        -0.5f,       1e-7f, 1.5e-39f, 1.4e-45f, 3.4028235e38f, -1.17549435e-38f,
                              16777216.0f, 123456.789f, 0.0f};
    // The ten outputs of a neuron take all ten special values, shifted by one per neuron. Odd
    // neurons get them negated, which also turns 0 into -0; the comparison below therefore expects
    // zero bits for both.
    for (int h = 0; h < k_neur_skryt; ++h)
        for (int o = 0; o < k_neur_vystup; ++o) sit.wVyst[h][o] = (h % 2 ? -1 : 1) * zvlastni[(h + o) % 10];
    // These thresholds run from 2^-149, the smallest positive float, to 2^-136, so all are
    // subnormal; the output ones run from -2^100 to -2^109.
    for (int h = 0; h < k_neur_skryt; ++h) sit.skrytPrahy[h] = std::ldexp(1.0f, -149 + h);
    for (int o = 0; o < k_neur_vystup; ++o) sit.vystPrahy[o] = -std::ldexp(1.0f, 100 + o);

    for (char oddelovac : {',', '.'}) {
        SCOPED_TRACE(std::string("decimal mark ") + oddelovac);
        // The mark is changed for writing only. It is put back before the file is read and before
        // an assertion can leave the test, so later code does not inherit the comma.
        FormatSettings.DecimalSeparator = oddelovac;
        zapisExport(sit, "Koeficienty.txt");
        FormatSettings.DecimalSeparator = '.';
        const std::vector<float> cekane = hodnoty(sit), prectene = hodnoty(nactiVahy("Koeficienty.txt"));
        // Stops the test on a difference in length, since the loop below indexes both lists with
        // one counter.
        ASSERT_EQ(prectene.size(), cekane.size());
        // -0 is written as "0" (see below).
        for (std::size_t i = 0; i < cekane.size(); ++i)
            ASSERT_EQ(bity(prectene[i]), cekane[i] == 0.0f ? 0u : bity(cekane[i]))
                << "value " << i << " = " << cekane[i];
    }
}

TEST_F(CteniTest, NegativeZeroIsWrittenAsZeroAndReadsAsZero) {
    NeuronovaSit sit;
    sit.wSkryt[3][4] = -0.0f;
    // The check is on the bits, because -0 == 0 would let a lost or kept sign pass unnoticed.
    zapisExport(sit, "Koeficienty.txt");
    EXPECT_EQ(bity(nactiVahy("Koeficienty.txt").wSkryt[3][4]), 0u);
}

// The C compiler is the judge of what a constant means: double rounding of
// decimals right at a midpoint between floats, an f suffix, integers,
// numbers below the smallest float, every spelling of a constant.
TEST_F(CteniTest, EveryValueIsWhatTheCCompilerMakesOfIt) {
    // These 23 constants come first and the generated pairs follow from index 23, which the count
    // at the end relies on. "-0" is a negated integer and gives +0, while "-0.0" gives -0;
    // 16777217 is 2^24 + 1, halfway between two floats, and becomes 16777216.
    std::vector<std::string> cisla = {"0",
                                      "-0",
                                      "-0.0",
                                      "1",
                                      "-7",
                                      "16777217",
                                      "9223372036854775807",
                                      ".5",
                                      "5.",
                                      "1e3",
                                      "1E+3",
                                      "2.5e-3",
                                      "1.40129846432482E-45",
                                      "1E-50",
                                      "-1E-50",
                                      "7e-46",
                                      "0.100000001490116",
                                      "0.1",
                                      "0.1f",
                                      "- 0.25",
                                      "+3",
                                      "3.4028234663852886e38",
                                      "1.0000000596046448"};
    // The fraction covers all 23 mantissa bits and the exponent is 0 to 19, so the floats lie from
    // 1 up to below 2^20.
    std::mt19937 g(9);
    for (int i = 0; i < 200; ++i) {
        // Just above the midpoint between a float and the next: as a double
        // it is the midpoint, which rounds to the even float; as a float
        // constant (f) it rounds up.
        const float f = std::ldexp(1.0f + static_cast<float>(g() % 8388608) / 8388608.0f, static_cast<int>(g() % 20));
        // Exact in double, since the midpoint needs only one bit more than a float has. It has at
        // most 24 binary places, so 40 decimals print it in full, and the 1 appended below lifts
        // it by 1e-41, far too little for a double to keep.
        const double mitte = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        char buf[128];
        std::snprintf(buf, sizeof buf, "%.40f", mitte);
        cisla.push_back(std::string(buf) + "1");
        cisla.push_back(std::string(buf) + "1f");
    }
    // There are 23 + 400 = 423 constants for 1396 places, so each is used at least three times and
    // the first 423 values read stand in the list's own order.
    writeFile("Koeficienty.txt", exportZ(cisla));
    // The program includes the export itself as C source and prints the bits of each value in the
    // order hodnoty uses. The three macros are needed because the export writes its array sizes by
    // name.
    writeFile("bity.c",
              "#include <stdio.h>\n#include <string.h>\n"
              "#define k_neur_vstup 88\n#define k_neur_skryt 14\n#define k_neur_vystup 10\n"
              "#include \"Koeficienty.txt\"\n"
              "static void p(const float* a, int n) { for (int i = 0; i < n; ++i) { unsigned u; "
              "memcpy(&u, &a[i], 4); printf(\"%08x\\n\", u); } }\n"
              "int main(void) { p(&wSkryt[0][0], 1232); p(&wVyst[0][0], 140); p(skrytPrahy, 14); "
              "p(vystPrahy, 10); return 0; }\n");
    ASSERT_EQ(std::system(WB_C_COMPILER " -std=c99 -w -o bity bity.c"), 0);
    ASSERT_EQ(std::system("./bity > bity.txt"), 0);
    std::istringstream c(readFile("bity.txt"));
    const std::vector<float> prectene = hodnoty(nactiVahy("Koeficienty.txt"));
    // The compiler's lines and the values read are matched by position; a failure names the
    // constant, found again with the index modulo the list's size.
    for (std::size_t i = 0; i < prectene.size(); ++i) {
        std::string hex;
        ASSERT_TRUE(c >> hex) << i;
        ASSERT_EQ(bity(prectene[i]), std::stoul(hex, nullptr, 16)) << "value " << i << ": " << cisla[i % cisla.size()];
    }
    // The midpoints really tell the two readings apart (for even floats).
    int ruzne = 0;
    // Each pair holds the plain constant, then the one with f. They differ only when the lower
    // float is even: the double then falls back to it while f goes up. From an odd one both go up.
    // About half of the 200 pairs should differ, so more than 50 is a wide margin.
    for (std::size_t i = 23; i + 1 < cisla.size(); i += 2) ruzne += prectene[i] != prectene[i + 1];
    EXPECT_GT(ruzne, 50);
}

TEST_F(CteniTest, WhiteSpaceNumericSizesAndATrailingCommaAreC) {
    const std::string puvodni = exportZ({"0.5", "-1.25", "3"});
    const VahyExportu a = ctiVahy(puvodni);
    std::string jine = puvodni;
    // The replacements contain no carriage return, so each pass removes one and both loops end.
    for (std::size_t i; (i = jine.find("\r\r")) != std::string::npos;) jine.replace(i, 2, "\n");
    for (std::size_t i; (i = jine.find("\r\n")) != std::string::npos;) jine.replace(i, 2, "\n  ");
    jine = nahrad(jine, "[k_neur_vstup][k_neur_skryt]", "[ 88 ][14]");
    jine = nahrad(jine, "float vystPrahy[k_neur_vystup] = {", "float\tvystPrahy [10]={ ");
    // Looks for the line ends made by the loops above, so it has to come after them. The comma
    // lands after the last row of wSkryt, before the closing brace.
    jine = nahrad(jine, "}\n  ;\nfloat wVyst", ",}\n  ;\nfloat wVyst");
    jine += "\n\n";
    const VahyExportu b = ctiVahy(jine);
    // Bitwise equality: the changed layout must not alter a single value.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// What is wrong, and what the message must name.
struct Spatny {
    // nazev only labels a failure; every text in zprava has to occur in the message, in no
    // particular order.
    const char* nazev;
    std::string text;
    std::vector<std::string> zprava;
};

std::vector<Spatny> spatne() {
    // The first row starts with 0.5,-1.25,3, and nahrad changes the first match only, so the
    // number faults below land in wSkryt[0] at a known index.
    const std::string dobry = exportZ({"0.5", "-1.25", "3"});
    // Cutting here keeps wSkryt whole, so the reader fails when it looks for the next array. The
    // cut four characters from the end turns the closing "0.5};" into "0": still a number, but
    // with no closing brace after it. The decimal comma makes two valid numbers of one, so that
    // row is refused for having 15 values.
    const std::size_t vyst = dobry.find("float wVyst");
    const std::vector<std::string> cisla = {"0.5", "-1.25", "3"};
    return {
        {"empty file", "", {"končí předčasně", "wSkryt"}},
        {"truncated in the middle of wSkryt", dobry.substr(0, 2000), {"končí předčasně", "wSkryt["}},
        {"truncated before wVyst", dobry.substr(0, vyst), {"končí předčasně", "wVyst"}},
        {"truncated in the last number", dobry.substr(0, dobry.size() - 4), {"končí předčasně", "vystPrahy"}},
        {"without the last semicolon", dobry.substr(0, dobry.size() - 1), {"končí předčasně", "„;“"}},
        {"a row of 13 values", exportZ(cisla, {88, 13}), {"wSkryt[0]", "počet hodnot je 13", "má být 14", "řádek 2"}},
        {"a row of 15 values", exportZ(cisla, {88, 15}), {"wSkryt[0]", "větší než 14"}},
        {"89 rows", exportZ(cisla, {89, 14}), {"wSkryt", "počet řádků je větší než 88"}},
        {"87 rows", exportZ(cisla, {87, 14}), {"wSkryt", "počet řádků je 87", "má být 88"}},
        {"wrong size",
         nahrad(dobry, "wVyst[k_neur_skryt][k_neur_vystup]", "wVyst[k_neur_skryt][12]"),
         {"wVyst", "[k_neur_skryt][12]", "[k_neur_skryt][k_neur_vystup]"}},
        {"sizes swapped",
         nahrad(dobry, "wSkryt[k_neur_vstup][k_neur_skryt]", "wSkryt[k_neur_skryt][k_neur_vstup]"),
         {"wSkryt", "rozměr"}},
        {"a word for a number",
         nahrad(dobry, "{0.5,-1.25,3", "{0.5,abc,3"),
         {"wSkryt[0][1]", "„abc“ není číslo", "řádek 2"}},
        {"NAN", nahrad(dobry, "{0.5,-1.25,3", "{0.5,NAN,3"), {"wSkryt[0][1]", "„NAN“ není číslo"}},
        {"INF", nahrad(dobry, "{0.5,-1.25,3", "{0.5,-INF,3"), {"wSkryt[0][1]", "není číslo"}},
        {"two points", nahrad(dobry, "{0.5,-1.25,3", "{0.5,1.2.5,3"), {"wSkryt[0][1]", "„1.2.5“ není číslo"}},
        {"a hexadecimal float", nahrad(dobry, "{0.5,-1.25,3", "{0x1p3,-1.25,3"), {"wSkryt[0][0]", "není číslo"}},
        {"an integer with f", nahrad(dobry, "{0.5,-1.25,3", "{0.5,-1.25,3f"), {"wSkryt[0][2]", "„3f“ není číslo"}},
        {"an integer beyond long long",
         nahrad(dobry, "{0.5,-1.25,3", "{0.5,-1.25,9223372036854775808"),
         {"wSkryt[0][2]", "mimo rozsah"}},
        {"an exponent without digits", nahrad(dobry, "{0.5,-1.25,3", "{0.5,1e,3"), {"wSkryt[0][1]", "„1e“ není číslo"}},
        {"a decimal comma", nahrad(dobry, "{0.5,-1.25,3", "{0,5,-1.25,3"), {"wSkryt[0]", "větší než 14"}},
        {"beyond float", nahrad(dobry, "{0.5,-1.25,3", "{0.5,1e39,3"), {"wSkryt[0][1]", "1e39", "mimo rozsah"}},
        {"beyond double", nahrad(dobry, "{0.5,-1.25,3", "{0.5,-1e400,3"), {"wSkryt[0][1]", "mimo rozsah"}},
        {"beyond float as f", nahrad(dobry, "{0.5,-1.25,3", "{0.5,4e38f,3"), {"wSkryt[0][1]", "mimo rozsah"}},
        {"a control byte", nahrad(dobry, "{0.5,-1.25,3", "{0.5,\x01,3"), {"wSkryt[0][1]", "\\x01"}},
        {"arrays in another order", nahrad(dobry, "float skrytPrahy", "float vystPrahz"), {"skrytPrahy", "vystPrahz"}},
        {"another type", nahrad(dobry, "float wVyst", "double wVyst"), {"float wVyst", "double"}},
        {"without =", nahrad(dobry, "[k_neur_vystup] = {", "[k_neur_vystup] {"), {"wVyst", "„=“"}},
        {"text after the export", dobry + "\r\nint x;", {"za definicí vystPrahy", "int x"}},
    };
}

TEST_F(CteniTest, WhatIsNotAnExportIsRefusedWithAMessageNamingTheFault) {
    for (const Spatny& s : spatne()) {
        SCOPED_TRACE(s.nazev);
        try {
            ctiVahy(s.text);
            // Reached only when the bad text was accepted. It records the failure without
            // throwing, so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const EChybnyExport& e) {
            // Each missing part is reported along with the whole message, not just the first one.
            for (const std::string& z : s.zprava) EXPECT_NE(e.Message().find(z), std::string::npos) << e.Message();
        }
    }
}

TEST_F(CteniTest, FilesThatCannotBeAnExportAreRefusedBeforeReading) {
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here: a
    // reader that did not check the file type first would hang.
    ASSERT_EQ(::mkfifo("fronta", 0600), 0);
    std::filesystem::create_directory("slozka");
    // One byte over the limit, so the size alone is the reason to refuse; the content is only
    // spaces.
    writeFile("velky.txt", std::string(k_nejvetsiExport + 1, ' '));
    const struct {
        const char* soubor;
        const char* zprava;
    } pripady[] = {
        {"chybi.txt", "nelze číst"},
        {"slozka", "složka"},
        {"fronta", "není to obyčejný soubor"},
        {"velky.txt", "příliš velký"},
    };
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.soubor);
        try {
            nactiVahy(p.soubor);
            ADD_FAILURE() << "read";
        } catch (const EFOpenError& e) {
            // The message must name both the file and the reason, so that the four refusals can be
            // told apart.
            EXPECT_NE(e.Message().find(p.soubor), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(p.zprava), std::string::npos) << e.Message();
        }
    }
}

TEST_F(CteniTest, ARefusedReadLeavesTheNetworkAlone) {
    NeuronovaSit sit;
    sit.wSkryt[0][0] = 7.0f;
    // Each row of "0.5" takes 60 characters after a first line of 46, so 5000 characters hold 82
    // whole rows and part of the next. The first weight, 0.5, is thus readable before the fault.
    writeFile("Koeficienty.txt", exportZ({"0.5"}).substr(0, 5000));
    // The argument is evaluated first, so nactiVahy throws before pouzijVahy gets to touch the
    // network. If weights were applied while reading, the 7 would have become 0.5.
    EXPECT_THROW(pouzijVahy(nactiVahy("Koeficienty.txt"), sit), EChybnyExport);
    EXPECT_EQ(sit.wSkryt[0][0], 7.0f);
}

}  // namespace
