// The weights listing and the export "Koeficienty.txt": the file text byte
// for byte, the same file whatever the locale, a second export that must not
// convert twice, and a C compiler that reads every value back exactly.
#include "files/Vahy.h"

#include "tests/support/TempDirTest.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each test in its own empty working directory.
class VahyTest : public TempDirTest {
protected:
    // The separator is shared state that outlives one test, so its value is kept here, once the
    // base class has prepared the directory, and TearDown puts it back. Without that a test that
    // sets ',' would change the number text of the tests run after it.
    void SetUp() override {
        TempDirTest::SetUp();
        oddelovac_ = FormatSettings.DecimalSeparator;
    }
    void TearDown() override {
        FormatSettings.DecimalSeparator = oddelovac_;
        TempDirTest::TearDown();
    }

    // Order matters: hidden weights, output weights, hidden thresholds, output thresholds. The
    // returned value refers to the four members, so a temporary is enough and whatever vypisVah or
    // uloz does shows up in m1 to m4.
    SeznamyVah seznamy() { return {m1, m2, m3, m4}; }

    // Lists the network and exports it with the given decimal separator.
    std::string exportuj(const NeuronovaSit& sit, char oddelovac) {
        // Set before the listing, because vypisVah formats the numbers with it. It stays set after
        // the return, so callers that need another separator set it again.
        FormatSettings.DecimalSeparator = oddelovac;
        ExportVah e;
        vypisVah(sit, seznamy());
        // Tells the exporter that the lists hold a fresh, unconverted listing. It belongs between
        // vypisVah and uloz; a later uloz without it writes the text already converted.
        e.vypsano();
        e.uloz(seznamy());
        return readFile(souborKoeficientu);
    }

    TStrings m1, m2, m3, m4;
    char oddelovac_ = '.';
};

// A network with values that exercise the number text: fractions, negative
// values, a value in scientific form, a subnormal, the largest float.
NeuronovaSit vzorovaSit() {
    NeuronovaSit s;
    // The remainder runs from 0 to 10, so the values run from -0.5 to 0.5 in steps of 0.1: j = 0,
    // h = 7 gives (7 - 5) * 0.1 = 0.2. The special values below overwrite some of these.
    for (int j = 0; j < k_neur_vstup; ++j)
        for (int h = 0; h < k_neur_skryt; ++h) s.wSkryt[j][h] = static_cast<float>((j * 14 + h) % 11 - 5) * 0.1f;
    s.wSkryt[0][0] = 0.1f;
    s.wSkryt[0][1] = -1.25f;
    s.wSkryt[3][7] = 1.5e-7f;
    s.wSkryt[87][13] = -2.75e-12f;
    // Below the smallest normal float, about 1.18e-38, so this is the subnormal one.
    s.wSkryt[40][2] = 1e-40f;
    s.wSkryt[41][3] = 3.4028235e38f;
    // A power of two with a short exact decimal form, 9.5367431640625E-7. It sits in the middle of
    // its row, so the exported text has a comma on both sides, which the locale test searches for.
    s.wSkryt[41][4] = 0x1p-20f;
    for (int h = 0; h < k_neur_skryt; ++h)
        for (int o = 0; o < k_neur_vystup; ++o) s.wVyst[h][o] = static_cast<float>(h - o) / 3.0f;
    // For h = 0 the product is 0 * -0.37 = -0.0, a negative zero. The read-back test has to allow
    // for it.
    for (int h = 0; h < k_neur_skryt; ++h) s.skrytPrahy[h] = static_cast<float>(h) * -0.37f;
    for (int o = 0; o < k_neur_vystup; ++o) s.vystPrahy[o] = static_cast<float>(o) * 12345.678f;
    return s;
}

TEST_F(VahyTest, ListingFillsTheFourListsInTheLocaleFormat) {
    NeuronovaSit sit;
    sit.wSkryt[0][0] = 0.1f;
    sit.wSkryt[87][13] = -0.5f;
    sit.wVyst[13][9] = 2.5f;
    sit.vystPrahy[9] = 0.25f;
    FormatSettings.DecimalSeparator = ',';
    vypisVah(sit, seznamy());

    ASSERT_EQ(m1.Count(), 90);
    EXPECT_EQ(m1.Strings(0), "{");
    // 0.1f is not exactly 0.1; fifteen significant digits show the float's real value,
    // 0.100000001490116.
    EXPECT_EQ(m1.Strings(1), "{0,100000001490116;0;0;0;0;0;0;0;0;0;0;0;0;0};");
    EXPECT_EQ(m1.Strings(2), "{0;0;0;0;0;0;0;0;0;0;0;0;0;0};");
    EXPECT_EQ(m1.Strings(88), "{0;0;0;0;0;0;0;0;0;0;0;0;0;-0,5}");
    EXPECT_EQ(m1.Strings(89), "}");
    // The weight lists end with a line break and the threshold lists do not. The export keeps
    // this, which is why its ';' stands on a line of its own after a matrix but directly behind a
    // threshold list.
    EXPECT_EQ(m1.Text().substr(m1.Text().size() - 3), "}\r\n");
    ASSERT_EQ(m2.Count(), 16);
    EXPECT_EQ(m2.Strings(14), "{0;0;0;0;0;0;0;0;0;2,5}");
    EXPECT_EQ(m2.Text().substr(m2.Text().size() - 3), "}\r\n");
    // Thresholds of a fresh network: all "0", on one line without a break.
    EXPECT_EQ(m3.Text(), "{0;0;0;0;0;0;0;0;0;0;0;0;0;0}");
    EXPECT_EQ(m4.Text(), "{0;0;0;0;0;0;0;0;0;0,25}");
}

TEST_F(VahyTest, ExportWritesTheFileByteForByte) {
    NeuronovaSit sit;
    sit.wSkryt[0][0] = 0.1f;
    sit.wSkryt[5][13] = -0x1p-20f;
    sit.wVyst[0][0] = -0.75f;
    sit.skrytPrahy[13] = 3.0f;
    sit.vystPrahy[0] = 0.5f;
    const std::string soubor = exportuj(sit, ',');

    // Fourteen zeros and thirteen commas make 27 characters. Below, substr(1) drops the first zero
    // and substr(0, 26) the last, each leaving the comma to which the replacing number is joined.
    const std::string nuly14 = "0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    const std::string nuly10 = "0,0,0,0,0,0,0,0,0,0";
    std::string cekam = "float wSkryt[k_neur_vstup][k_neur_skryt] = {\r\n";
    for (int k = 0; k < 88; ++k) {
        std::string r = "{" + nuly14 + "}";
        if (k == 0) r = "{0.100000001490116" + nuly14.substr(1) + "}";
        if (k == 5) r = "{" + nuly14.substr(0, 26) + "-9.5367431640625E-7}";
        cekam += r + (k < 87 ? ",\r\n" : "\r\n");
    }
    cekam += "}\r\n;\r\rfloat wVyst[k_neur_skryt][k_neur_vystup] = {\r\n";
    for (int h = 0; h < 14; ++h) {
        std::string r = h == 0 ? "{-0.75" + nuly10.substr(1) + "}" : "{" + nuly10 + "}";
        cekam += r + (h < 13 ? ",\r\n" : "\r\n");
    }
    // 3.0f is written as a bare "3", with no decimal point, and still initializes a float in C.
    cekam += "}\r\n;\r\rfloat skrytPrahy[k_neur_skryt] = {" + nuly14.substr(0, 26) + "3};\r\r" +
             "float vystPrahy[k_neur_vystup] = {0.5" + nuly10.substr(1) + "};";
    EXPECT_EQ(soubor, cekam);

    // After the export the first list shows the file, the others are empty.
    EXPECT_EQ(m1.Text(), soubor);
    EXPECT_TRUE(m2.Text().empty() && m3.Text().empty() && m4.Text().empty());
}

TEST_F(VahyTest, CommaAndPointLocalesExportTheSameFile) {
    const NeuronovaSit sit = vzorovaSit();
    FormatSettings.DecimalSeparator = ',';
    vypisVah(sit, seznamy());
    const std::string seznamCarka = m1.Text();
    FormatSettings.DecimalSeparator = '.';
    vypisVah(sit, seznamy());
    // Proves that the separator really changed the listing; otherwise the equal exports below
    // would show nothing.
    EXPECT_NE(m1.Text(), seznamCarka);

    const std::string carka = exportuj(sit, ',');
    const std::string tecka = exportuj(sit, '.');
    EXPECT_EQ(carka, tecka);
    EXPECT_NE(carka.find(",9.5367431640625E-7,"), std::string::npos);
}

TEST_F(VahyTest, SecondSaveWithoutNewListingWritesTheSameFile) {
    const NeuronovaSit sit = vzorovaSit();
    FormatSettings.DecimalSeparator = ',';
    ExportVah e;
    vypisVah(sit, seznamy());
    e.vypsano();
    e.uloz(seznamy());
    const std::string prvni = readFile(souborKoeficientu);
    // No vypsano in between: m1 now holds the whole file and the other lists are empty. Converting
    // again would turn the separating commas into points, "0.5,0" into "0.5.0", and add the
    // declarations a second time.
    e.uloz(seznamy());
    EXPECT_EQ(readFile(souborKoeficientu), prvni);
    EXPECT_EQ(m1.Text(), prvni);
    EXPECT_NE(prvni.find("0.100000001490116"), std::string::npos);

    // A new listing is converted again, as the first time.
    NeuronovaSit jina = sit;
    jina.vystPrahy[0] = 0.75f;
    vypisVah(jina, seznamy());
    e.vypsano();
    e.uloz(seznamy());
    const std::string treti = readFile(souborKoeficientu);
    EXPECT_NE(treti.find("float vystPrahy[k_neur_vystup] = {0.75,"), std::string::npos);
}

TEST_F(VahyTest, FailedSaveShowsTheConvertedTextAndARetryWritesItOnce) {
    const NeuronovaSit sit = vzorovaSit();
    const std::string dobry = exportuj(sit, ',');
    // The good export has to go first, since a directory cannot be created where a file of that
    // name exists.
    std::filesystem::remove(souborKoeficientu);

    // A directory in the file's place: the save cannot create the file.
    std::filesystem::create_directory(souborKoeficientu);
    FormatSettings.DecimalSeparator = ',';
    ExportVah e;
    vypisVah(sit, seznamy());
    e.vypsano();
    // The lists are converted before the file is opened, so they already show the C text when the
    // error arrives. The exporter remembers this, and the retry below writes that text as it is.
    EXPECT_THROW(e.uloz(seznamy()), EFCreateError);
    EXPECT_EQ(m1.Text(), dobry);
    EXPECT_TRUE(m2.Text().empty() && m3.Text().empty() && m4.Text().empty());

    std::filesystem::remove(souborKoeficientu);
    e.uloz(seznamy());
    EXPECT_EQ(readFile(souborKoeficientu), dobry);
}

TEST_F(VahyTest, TypedSeparatorsAreConvertedLikeTheListing) {
    FormatSettings.DecimalSeparator = ',';
    NeuronovaSit sit;
    vypisVah(sit, seznamy());
    // Both a comma and a point are accepted as the decimal mark in one list: "1,5;2.5" becomes
    // "1.5,2.5".
    m2.SetText("{\r\n{1,5;2.5}\r\n}\r\n");
    m4.SetText("{0;1,25};");
    ExportVah e;
    e.vypsano();
    e.uloz(seznamy());
    const std::string s = readFile(souborKoeficientu);
    EXPECT_NE(s.find("= {\r\n{1.5,2.5}\r\n}\r\n;\r\r"), std::string::npos);
    // The typed ';' after the brace is converted to ',' like any other, and the export then adds
    // its own ';', hence "},;" at the end.
    const std::string konec = "float vystPrahy[k_neur_vystup] = {0,1.25},;";
    // With a shorter text the subtraction below would wrap round and substr would throw, hiding
    // the real failure.
    ASSERT_GE(s.size(), konec.size());
    EXPECT_EQ(s.substr(s.size() - konec.size()), konec);
}

struct NekonecnaCase {
    const char* nazev;
    std::function<void(NeuronovaSit&)> pokaz;  // spoils one value
    std::string seznam;                        // the list named in the message
    std::string slovo;
};

// Lets GoogleTest name the case in its output; without a printer it would dump the bytes of the
// struct.
void PrintTo(const NekonecnaCase& c, std::ostream* os) { *os << c.nazev; }

class NekonecnaVaha : public VahyTest, public ::testing::WithParamInterface<NekonecnaCase> {};

TEST_P(NekonecnaVaha, ExportIsRefusedAndTheOldFileAndTheListsStay) {
    // Puts a good file in place first, so that the refused export has something it could damage.
    const std::string dobry = exportuj(vzorovaSit(), ',');
    NeuronovaSit sit = vzorovaSit();
    GetParam().pokaz(sit);
    FormatSettings.DecimalSeparator = ',';
    vypisVah(sit, seznamy());
    // Taken before uloz. The refusal must come before any conversion, so the lists still show the
    // listing in the locale's format and can be corrected by hand.
    const std::string pred[4] = {m1.Text(), m2.Text(), m3.Text(), m4.Text()};
    ExportVah e;
    e.vypsano();
    try {
        e.uloz(seznamy());
        FAIL() << "exported";
    } catch (const Exception& chyba) {
        EXPECT_EQ(chyba.Message(), "Váhy nelze uložit do souboru \"" + dir_ + "/Koeficienty.txt\": seznam \"" +
                                       GetParam().seznam + "\" obsahuje " + GetParam().slovo +
                                       ", což není konečné číslo. Soubor zůstal beze změny.");
    }
    EXPECT_EQ(readFile(souborKoeficientu), dobry);
    const std::string po[4] = {m1.Text(), m2.Text(), m3.Text(), m4.Text()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(po[i], pred[i]) << "list " << i + 1;
}

// The expected word for minus infinity is "INF" too: the sign is not part of it. The hidden
// thresholds are not among these cases; the typed "nan" below goes into that list.
INSTANTIATE_TEST_SUITE_P(
    Pripady, NekonecnaVaha,
    ::testing::Values(NekonecnaCase{"NanHiddenWeight", [](NeuronovaSit& s) { s.wSkryt[3][7] = std::nanf(""); },
                                    "Váhy skryté vrstvy", "NAN"},
                      NekonecnaCase{"InfiniteOutputWeight", [](NeuronovaSit& s) { s.wVyst[13][9] = -INFINITY; },
                                    "Váhy výstupní vrstvy", "INF"},
                      NekonecnaCase{"InfiniteThreshold", [](NeuronovaSit& s) { s.vystPrahy[0] = INFINITY; },
                                    "Prahy výstupní vrstvy", "INF"}),
    [](const ::testing::TestParamInfo<NekonecnaCase>& i) { return std::string(i.param.nazev); });

TEST_F(VahyTest, TypedNanIsRefusedAndAFixedListExports) {
    FormatSettings.DecimalSeparator = ',';
    vypisVah(vzorovaSit(), seznamy());
    // A word typed in lower case is refused as well, so the check works on the text of the lists,
    // not on the network.
    m3.SetText("{0;nan;0,5}");
    ExportVah e;
    e.vypsano();
    EXPECT_THROW(e.uloz(seznamy()), Exception);
    EXPECT_FALSE(std::filesystem::exists(souborKoeficientu));
    // Fixed by hand, the list exports; an exponent's E is no word of its own.
    m3.SetText("{0;0,5}");
    m4.SetText("{1E20;-2,5E-7}");
    // The same exporter, with no new vypsano: the refused save left the lists marked as
    // unconverted, so this one still converts "{0;0,5}" to "{0,0.5}".
    e.uloz(seznamy());
    EXPECT_NE(readFile(souborKoeficientu).find("float skrytPrahy[k_neur_skryt] = {0,0.5};"), std::string::npos);
}

TEST(PrevedNaCTest, EachCharacterChangesAtMostOnce) {
    // Replacing in two passes, ';' by ',' and then ',' by '.', would run "0,5;3" together as
    // "0.5.3". The point in "3.5" stays as it is.
    EXPECT_EQ(prevedNaC("{0,5;-1,25E-7;3.5};"), "{0.5,-1.25E-7,3.5},");
    EXPECT_EQ(prevedNaC(""), "");
}

#ifdef WB_C_COMPILER
// The file is C: compiled with the three sizes defined, every value reads
// back as exactly the network's float.
TEST_F(VahyTest, ExportCompilesAsCAndReadsBackExactly) {
    NeuronovaSit sit = vzorovaSit();
    inicializujSit(sit);
    const NeuronovaSit zvlastni = vzorovaSit();
    // inicializujSit works on the whole network, so the special values are put back after it: six
    // hidden weights singly, the other three arrays whole.
    sit.wSkryt[0][0] = zvlastni.wSkryt[0][0];
    sit.wSkryt[3][7] = zvlastni.wSkryt[3][7];
    sit.wSkryt[87][13] = zvlastni.wSkryt[87][13];
    sit.wSkryt[40][2] = zvlastni.wSkryt[40][2];
    sit.wSkryt[41][3] = zvlastni.wSkryt[41][3];
    sit.wSkryt[41][4] = zvlastni.wSkryt[41][4];
    std::memcpy(sit.wVyst, zvlastni.wVyst, sizeof sit.wVyst);
    std::memcpy(sit.skrytPrahy, zvlastni.skrytPrahy, sizeof sit.skrytPrahy);
    std::memcpy(sit.vystPrahy, zvlastni.vystPrahy, sizeof sit.vystPrahy);
    exportuj(sit, ',');

    // The sizes are defined before the include because the exported declarations use them. The
    // program prints the bits of each float in hex, so no decimal rounding blurs the comparison.
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the compiler reads it.
    std::ofstream("cteni.c") << "#define k_neur_vstup 88\n#define k_neur_skryt 14\n#define k_neur_vystup 10\n"
                                "#include <stdio.h>\n#include <string.h>\n#include \"Koeficienty.txt\"\n"
                                "static void vypis(const float* p, int n) {\n"
                                "  for (int i = 0; i < n; ++i) { unsigned int b; memcpy(&b, &p[i], 4);\n"
                                "    printf(\"%08x\\n\", b); }\n}\n"
                                "int main(void) {\n"
                                "  vypis(&wSkryt[0][0], 88 * 14); vypis(&wVyst[0][0], 14 * 10);\n"
                                "  vypis(skrytPrahy, 14); vypis(vystPrahy, 10); return 0;\n}\n";
    // With -Werror a mere warning about the exported text fails the test too. The && keeps a
    // failed compilation from running anything, and its messages are in preklad.txt.
    const std::string prikaz = std::string("\"") + WB_C_COMPILER +
                               "\" -std=c99 -Wall -Werror -o cteni cteni.c 2> preklad.txt && ./cteni > hodnoty.txt";
    ASSERT_EQ(std::system(prikaz.c_str()), 0) << readFile("preklad.txt");

    // Same order as the printing program: 88 * 14 + 14 * 10 + 14 + 10 = 1396 values, matched by
    // position.
    std::vector<float> cekam;
    for (auto& r : sit.wSkryt) cekam.insert(cekam.end(), std::begin(r), std::end(r));
    for (auto& r : sit.wVyst) cekam.insert(cekam.end(), std::begin(r), std::end(r));
    cekam.insert(cekam.end(), std::begin(sit.skrytPrahy), std::end(sit.skrytPrahy));
    cekam.insert(cekam.end(), std::begin(sit.vystPrahy), std::end(sit.vystPrahy));
    std::istringstream hodnoty(readFile("hodnoty.txt"));
    std::size_t i = 0;
    for (std::string radek; std::getline(hodnoty, radek); ++i) {
        // Stops before reading past the end if the program printed too many lines; the count after
        // the loop catches too few.
        ASSERT_LT(i, cekam.size());
        const std::uint32_t bity = static_cast<std::uint32_t>(std::stoul(radek, nullptr, 16));
        float f;
        std::memcpy(&f, &bity, 4);
        // Zero is written "0", so -0 comes back as +0; every other value to the bit.
        std::uint32_t ocekavane;
        // skrytPrahy[0] is such a case: its bits are 80000000, while the "0" in the file reads
        // back as 00000000. -0 compares equal to 0, so the condition catches both signs.
        const float c = cekam[i] == 0.0f ? 0.0f : cekam[i];
        std::memcpy(&ocekavane, &c, 4);
        EXPECT_EQ(bity, ocekavane) << "value " << i << " " << cekam[i] << " read back as " << f;
    }
    EXPECT_EQ(i, cekam.size());
}
#endif

}  // namespace
