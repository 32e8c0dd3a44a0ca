// The commands as a user runs them (in this process, so every case is
// quick): what they print, what they write, their exit codes, and the bad
// command lines and inputs they refuse without writing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "cli/prikazy.h"
#include "common/Vzor.h"
#include "files/CteniVah.h"
#include "files/mnozina.h"
#include "json_strom.h"
#include "target/profily.h"
#include "tests/support/TempDirTest.h"
#include "training/dva_stupne.h"
#include "training/hodnoceni.h"
#include "training/trenovani.h"

namespace {

// WB_DATA_DIR has to expand to a string literal, since it is joined to the file name by adjacency.
// The tests here read the bundled set and never write to it; a case that needs a changed set
// writes its own copy into the test folder.
const std::string k_vzory = WB_DATA_DIR "/Vzory.txt";
const std::string k_export = WB_DATA_DIR "/Koeficienty.txt";

// Reads the bundled set as plain text, without the library's own reader, so the lines from which
// other sets are cut do not depend on the code under test. Line i, counted from 0, shows the digit
// i % 10.
std::vector<std::string> radkyVzoru() {
    std::ifstream f(k_vzory, std::ios::binary);
    std::vector<std::string> r;
    for (std::string s; std::getline(f, s);) {
        // getline removes only the "\n", and binary mode keeps the "\r" before it on any platform.
        // The empty check comes first because back() of an empty string is undefined.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        r.push_back(s);
    }
    return r;
}

// Joins the lines od to od + kolik - 1 with CRLF. The range must lie inside radky, since
// operator[] does not check it. An 88-character line takes 90 bytes in the result, which the tests
// that damage one chosen character count on. Starting at a multiple of ten keeps the digits in
// step: spoj(radky_, 40, 20) begins with a 0 again.
std::string spoj(const std::vector<std::string>& radky, std::size_t od, std::size_t kolik) {
    std::string s;
    for (std::size_t i = od; i < od + kolik; ++i) s += radky[i] + "\r\n";
    return s;
}

// What one run left behind. The exit codes met in these tests are 0 for success, 1 for a window's
// rule or a recipe that missed its target, and 2 for a command line or an input that was refused
// or found bad.
struct Vysledek {
    int kod;
    std::string out, err;
};

class PrikazyTest : public TempDirTest {
protected:
    // The base class goes first because writeFile needs the test's folder. sada40.txt holds the
    // first four series of ten digits, which is a small set for quick runs and too small for the
    // recipes to hold a series out.
    void SetUp() override {
        TempDirTest::SetUp();
        // The separator is global state of the process. With a comma the commands print "0,5", and
        // FloatToStr in the expected strings follows the same setting, so both sides of a
        // comparison agree.
        FormatSettings.DecimalSeparator = ',';
        radky_ = radkyVzoru();
        writeFile("sada40.txt", spoj(radky_, 0, 40));
    }
    // Undoes SetUp in the reverse order. Without the reset, tests that run later in this process
    // would format their numbers with a comma.
    void TearDown() override {
        FormatSettings.DecimalSeparator = '.';
        TempDirTest::TearDown();
    }

    // Runs one command line inside this process and catches both streams. The arguments start with
    // the command's name, not with the program's, so a printed command has to lose its first word
    // before it can be passed here.
    static Vysledek cli(const std::vector<std::string>& argumenty) {
        std::ostringstream out, err;
        Konzole k{out, err};
        const int kod = nettrainCli(argumenty, k);
        return {kod, out.str(), err.str()};
    }

    // The network trenujStart makes, for comparing files with.
    NeuronovaSit natrenuj(const std::string& sada, std::int64_t seed, int maxEpoch, double cil,
                          VysledekStartu* v = nullptr) {
        // Only the epoch limit, the target and the curve are set; the learning rule stays at the
        // default of NastaveniTreninku, which the callers compare with "--rule whole". A caller
        // testing another rule would have to set it here as well.
        const Mnozina m = nactiMnozinuSouboru(sada);
        NastaveniTreninku n;
        n.maxEpoch = maxEpoch;
        n.cil = cil;
        // Asks for the error after each epoch, which the log test reads from krivka. The exports
        // of runs that kept no curve are compared with this network too, so recording it must not
        // change the weights.
        n.krivky = true;
        NeuronovaSit sit;
        const VysledekStartu r = trenujStart(m.vstupy, seed, n, sit);
        if (v) *v = r;
        return sit;
    }

    // The bundled lines without their line ends. Tests that damage a line do so in a copy or in
    // the joined text.
    std::vector<std::string> radky_;
};

// A plain search for bytes. Czech letters and quotes match only if the source and the program's
// output use the same encoding.
bool obsahuje(const std::string& text, const std::string& co) { return text.find(co) != std::string::npos; }

// The expected texts come from the commands' own option tables, so a new option is checked without
// touching this test. The general help is checked for train, eval and info, while the column check
// further down takes in export and verify too.
TEST_F(PrikazyTest, EveryCommandHasItsHelp) {
    const Vysledek prehled = cli({"--help"});
    EXPECT_EQ(prehled.kod, 0);
    for (const Prikaz* p : {&prikazTrain, &prikazEval, &prikazInfo}) {
        SCOPED_TRACE(p->nazev);
        EXPECT_TRUE(obsahuje(prehled.out, std::string("  ") + p->nazev)) << prehled.out;
        for (const char* volba : {"--help", "-h"}) {
            const Vysledek r = cli({p->nazev, volba});
            EXPECT_EQ(r.kod, 0);
            EXPECT_TRUE(obsahuje(r.out, std::string("Použití: nettrain-cli ") + p->nazev + " " + p->pouziti)) << r.out;
            for (const Volba& v : p->volby) {
                // An option whose nazev has a single character is looked for with one dash and its
                // kratka, others with two dashes and nazev, as in "--seed".
                const std::string jmeno =
                    std::string(v.nazev).size() == 1 ? std::string("-") + v.kratka : std::string("--") + v.nazev;
                EXPECT_TRUE(obsahuje(r.out, jmeno)) << jmeno;
                EXPECT_TRUE(obsahuje(r.out, v.popis)) << v.popis;
            }
        }
    }
    // Every command's option descriptions start in one column of the screen,
    // counted in characters (a multi-byte letter is one).
    for (const Prikaz* p : {&prikazTrain, &prikazEval, &prikazInfo, &prikazExport, &prikazVerify}) {
        SCOPED_TRACE(p->nazev);
        const Vysledek r = cli({p->nazev, "--help"});
        std::set<std::size_t> sloupce;
        for (const Volba& v : p->volby) {
            // The two spaces in front make the search land where the description column begins,
            // not on the same words in running text. kde points at those spaces, so the
            // description itself starts at kde + 2.
            const std::size_t kde = r.out.find(std::string("  ") + v.popis);
            ASSERT_NE(kde, std::string::npos) << v.popis;
            // For the first line of the output rfind finds no "\n" and returns npos; adding 1
            // wraps it to 0, which is the right start of that line too.
            const std::size_t zacatek = r.out.rfind('\n', kde) + 1;
            std::size_t znaku = 0;
            // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "ř", stored as
            // C5 99, adds one and not two. Counting bytes would report different columns for
            // options whose value names contain Czech letters.
            for (std::size_t i = zacatek; i < kde + 2; ++i)
                znaku += (static_cast<unsigned char>(r.out[i]) & 0xC0) != 0x80;
            sloupce.insert(znaku);
        }
        // One distinct column means that all descriptions line up. A command without options would
        // leave the set empty and fail here as well.
        EXPECT_EQ(sloupce.size(), 1u) << r.out;
    }
    // No command at all is an error with the usage on the error stream and code 2, whereas
    // "--help" prints to the output and returns 0.
    const Vysledek nic = cli({});
    EXPECT_EQ(nic.kod, 2);
    EXPECT_TRUE(obsahuje(nic.err, "Použití: nettrain-cli PŘÍKAZ"));
    const Vysledek neznamy = cli({"trian", "sada40.txt"});
    EXPECT_EQ(neznamy.kod, 2);
    EXPECT_TRUE(obsahuje(neznamy.err, "neznámý příkaz „trian“"));
}

// Trains the same set twice, through the command and through the library, and compares the two
// exports byte for byte. No --target is given, so the 1.0 passed to natrenuj has to stay equal to
// the command's default target.
TEST_F(PrikazyTest, TrainWritesTheExportOfTheNetworkItTrainedAndReportsIt) {
    const Vysledek r =
        cli({"train", "--rule", "whole", "--seed", "1700000005", "--max-epochs", "3000", "-o", "K.txt", "sada40.txt"});
    VysledekStartu v;
    const NeuronovaSit sit = natrenuj("sada40.txt", 1700000005, 3000, 1.0, &v);
    // Exit code 0 is expected only because this seed reaches the target. Should the training
    // change, this stops the test with a hint to choose another seed before the code is compared.
    ASSERT_TRUE(v.dosazeno) << "pick a seed that reaches the target";
    EXPECT_EQ(r.kod, 0) << r.err;
    EXPECT_EQ(r.err, "");
    zapisExport(sit, "cekany.txt");
    EXPECT_EQ(readFile("K.txt"), readFile("cekany.txt"));
    EXPECT_TRUE(obsahuje(r.out, "1700000005")) << r.out;
    // The spaces around the number make it match as a whole table cell; an epoch count of 12 would
    // otherwise also be found inside 312.
    EXPECT_TRUE(obsahuje(r.out, " " + std::to_string(v.epoch) + "  ")) << r.out;
    EXPECT_TRUE(obsahuje(r.out, FloatToStr(v.E) + " ")) << r.out;
    EXPECT_TRUE(obsahuje(r.out, "dosažen")) << r.out;
    EXPECT_TRUE(obsahuje(r.out, "Export vah: K.txt")) << r.out;
}

// Missing the target is a result and not a refusal: code 1, and the export is still written. There
// is no -o, so the file gets the default name Koeficienty.txt. The line also covers the
// "--seed=42" form and a target written with a decimal comma.
TEST_F(PrikazyTest, ATargetNotReachedExitsWithOneAndStillWritesTheExport) {
    const Vysledek r =
        cli({"train", "--rule", "whole", "--seed=42", "--target", "0,5", "--max-epochs", "7", "sada40.txt"});
    EXPECT_EQ(r.kod, 1) << r.err;
    zapisExport(natrenuj("sada40.txt", 42, 7, 0.5), "cekany.txt");
    EXPECT_EQ(readFile("Koeficienty.txt"), readFile("cekany.txt"));
    EXPECT_TRUE(obsahuje(r.out, "nedosažen")) << r.out;
    EXPECT_TRUE(obsahuje(r.out, "cíl E ≤ 0,5")) << r.out;
}

// The first run gets no seed, so its result can't be known beforehand. The test reads the printed
// seed, trains again with it and expects the same bytes. Five epochs are too few to reach the
// target, hence code 1 both times.
TEST_F(PrikazyTest, TheSeedTakenFromTheClockIsPrintedAndRepeatsTheRun) {
    const Vysledek r = cli({"train", "--rule", "whole", "--max-epochs", "5", "-o", "a.txt", "sada40.txt"});
    ASSERT_EQ(r.kod, 1) << r.err;
    const std::string znacka = "Seed z hodin: ";
    const std::size_t i = r.out.find(znacka);
    ASSERT_NE(i, std::string::npos) << r.out;
    // Takes the characters between the label and the next space. With the label at offset 0, 14
    // characters long, and a ten-digit seed, the space is at 24 and the length is 24 - 0 - 14 =
    // 10.
    const std::string seed = r.out.substr(i + znacka.size(), r.out.find(' ', i + znacka.size()) - i - znacka.size());
    EXPECT_TRUE(obsahuje(r.out, "--seed " + seed)) << r.out;
    ASSERT_EQ(cli({"train", "--rule", "whole", "--max-epochs", "5", "--seed", seed, "-o", "b.txt", "sada40.txt"}).kod,
              1);
    EXPECT_EQ(readFile("a.txt"), readFile("b.txt"));
}

// Continues from a written export and expects the same as the library started from the weights
// read from that file, so what counts is the weights as the text holds them, not as they were in
// memory during the first run.
TEST_F(PrikazyTest, InitFromContinuesFromAnExport) {
    ASSERT_EQ(
        cli({"train", "--rule", "whole", "--seed", "9", "--max-epochs", "20", "-o", "prvni.txt", "sada40.txt"}).kod, 1);
    const Vysledek r = cli({"train", "--rule", "whole", "--init-from", "prvni.txt", "--max-epochs", "30", "-o",
                            "druhy.txt", "sada40.txt"});
    EXPECT_EQ(r.kod, 1) << r.err;
    EXPECT_TRUE(obsahuje(r.out, "Počáteční váhy z prvni.txt")) << r.out;
    const VahyExportu vahy = nactiVahy("prvni.txt");
    NastaveniTreninku n;
    n.maxEpoch = 30;
    // pocatek is a pointer to the local vahy, which must therefore live until trenujStart returns.
    // The seed passed there is 0, as the command refuses --seed together with --init-from.
    n.pocatek = &vahy;
    NeuronovaSit sit;
    trenujStart(nactiMnozinuSouboru("sada40.txt").vstupy, 0, n, sit);
    zapisExport(sit, "cekany.txt");
    EXPECT_EQ(readFile("druhy.txt"), readFile("cekany.txt"));
}

// Three starts run as two jobs, yet the log has to list them in the order of their numbers, not in
// the order they finish. The file should hold one header and 3 * 60 = 180 rows.
TEST_F(PrikazyTest, TheLogAndThePlotHoldEveryEpochOfEveryStart) {
    const Vysledek r = cli({"train", "--rule", "whole", "--seed", "100", "--starts", "3", "--jobs", "2", "--max-epochs",
                            "60", "--log", "e.csv", "--plot", "e.png", "sada40.txt"});
    ASSERT_EQ(r.kod, 1) << r.err;
    std::istringstream csv(readFile("e.csv"));
    std::string radek;
    ASSERT_TRUE(std::getline(csv, radek));
    EXPECT_EQ(radek, "start,epoch,E");
    for (int s = 0; s < 3; ++s) {
        VysledekStartu v;
        // Under a window's rule start s simply takes the seed 100 + s: 100, 101 and 102. The
        // recipes derive their starts' seeds through seedStartu instead.
        natrenuj("sada40.txt", 100 + s, 60, 1.0, &v);
        ASSERT_EQ(v.krivka.size(), 60u);
        for (int e = 0; e < 60; ++e) {
            ASSERT_TRUE(std::getline(csv, radek));
            const std::string zacatek = std::to_string(s + 1) + "," + std::to_string(e + 1) + ",";
            // rfind with position 0 can match only at the start of the line, so this is a "begins
            // with" test. For the second start's first epoch the row must begin with "2,1,".
            ASSERT_EQ(radek.rfind(zacatek, 0), 0u) << radek;
            float E = 0;
            // from_chars reads a decimal point whatever FormatSettings holds, so a comma slipping
            // into the log would cut the number short. Parsing straight to float allows the exact
            // comparison below: the log must hold enough digits to give back the same float.
            std::from_chars(radek.data() + zacatek.size(), radek.data() + radek.size(), E);
            ASSERT_EQ(E, v.krivka[static_cast<std::size_t>(e)]) << radek;
        }
    }
    // No row may follow the last epoch of the last start.
    EXPECT_FALSE(std::getline(csv, radek));
    const std::string png = readFile("e.png");
    // The checks below read bytes up to offset 23, so a shorter file has to stop the test here.
    ASSERT_GT(png.size(), 24u);
    // The eight bytes of the PNG signature. The escape \x89 ends before the P because P is not a
    // hexadecimal digit.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: width and height, big-endian.
    auto u32 = [&](std::size_t i) {
        // char may be signed, so each byte goes through unsigned char before the shift; otherwise
        // C0 would spread its sign over the higher bits. For the width, the bytes 00 00 03 C0 give
        // 3 * 256 + 192 = 960.
        return (static_cast<unsigned char>(png[i]) << 24) | (static_cast<unsigned char>(png[i + 1]) << 16) |
               (static_cast<unsigned char>(png[i + 2]) << 8) | static_cast<unsigned char>(png[i + 3]);
    };
    // The signature takes 8 bytes, and the first chunk's length and type take 4 each, so the width
    // begins at 16 and the height at 20.
    EXPECT_EQ(u32(16), 960u);
    EXPECT_EQ(u32(20), 580u);
}

// The early rule: the network the library's starts keep, written as the
// command writes it.
std::string exportReceptu(const std::string& sada, std::int64_t seed, int startu, const NastaveniReceptu& n,
                          VicestartovyRecept** zachovat = nullptr) {
    // The sets are static so that they outlive this call, for a caller that keeps the recipe
    // through zachovat. The next call overwrites them, so a kept recipe should be used up before
    // this function runs again.
    static Mnozina m;
    static Priklady trenink, validace;
    m = nactiMnozinuSouboru(sada);
    const Rozdeleni r = rozdelNaRady(static_cast<int>(m.vstupy.vstupy.size()));
    trenink = prikladyMnoziny(m, r.trenink);
    validace = prikladyMnoziny(m, r.validace);
    // Kept on the heap so that it can be handed over without a copy. Any early exit before the
    // release below still frees it.
    std::unique_ptr<VicestartovyRecept> t(new VicestartovyRecept(trenink, validace, seed, startu, n));
    t->spust(2, nullptr);
    zapisExport(t->nejlepsiSit(), "cekany.txt");
    // With zachovat given, the caller becomes the owner and has to delete the object; without it,
    // the recipe is destroyed on return. cekany.txt stays in the test folder and is replaced by
    // the next call.
    if (zachovat) *zachovat = t.release();
    return wbtest::readFile("cekany.txt");
}

// Compares the file written by the command with the library's best start, then checks that the
// printed table tells the same story: a row for each start, the winner, and a command that repeats
// it. The library side runs with another thread argument than the command's --jobs 3, and the
// result must not depend on it.
TEST_F(PrikazyTest, TheEarlyRuleWritesTheBestValidatedStart) {
    const Vysledek r = cli({"train", "--rule", "early", "--seed", "500", "--starts", "3", "--jobs", "3", "--max-epochs",
                            "25", "-o", "K.txt", k_vzory});
    ASSERT_EQ(r.kod, 0) << r.err;
    NastaveniReceptu n;
    n.maxEpoch = 25;
    VicestartovyRecept* t = nullptr;
    EXPECT_EQ(readFile("K.txt"), exportReceptu(k_vzory, 500, 3, n, &t));
    // Takes ownership right after the comparison, which does not stop the test when it fails, so
    // the recipe is freed whatever the later checks do.
    std::unique_ptr<VicestartovyRecept> drz(t);
    // Ten series: the 5th and the 10th validate, eight train.
    EXPECT_TRUE(obsahuje(r.out, "validace na 2 řadách z 10 (každá pátá)")) << r.out;
    EXPECT_TRUE(obsahuje(r.out, "80 obrázků k učení")) << r.out;
    const int b = t->nejlepsi();
    for (int i = 0; i < 3; ++i) {
        const StartReceptu& s = t->vysledek(i);
        // For i equal to b the winner is compared with itself, so the ordering has to be strict.
        // The indices are passed along with the results, which lets the comparison settle equal
        // scores.
        EXPECT_FALSE(jeLepsiRecept(s, i, t->vysledek(b), b)) << "start " << i + 1 << " validates better";
        // Its row: start, its own seed, epochs, the kept epoch, E to 6 digits, the validation score.
        EXPECT_EQ(s.seed, seedStartu(500, i));
        // Pads on the left to width w. The text must not be longer than w: the difference is
        // unsigned, and a negative one would wrap to a huge length.
        auto vpravo = [](const std::string& t, std::size_t w) { return std::string(w - t.size(), ' ') + t; };
        char E[32];
        // The # flag keeps trailing zeros, so 1.5 is written as 1.50000 and takes the same six
        // digits as other values. snprintf puts a point here, which is then replaced by the comma
        // the command prints.
        std::snprintf(E, sizeof E, "%#.6g ", static_cast<double>(s.v.E));
        std::string textE = E;
        std::replace(textE.begin(), textE.end(), '.', ',');
        const std::string radek = std::to_string(i + 1) + "  " + vpravo(std::to_string(s.seed), 16) + "  " +
                                  vpravo(std::to_string(s.v.epoch), 6) + "  " +
                                  vpravo(std::to_string(s.v.nejlepsiEpocha), 8) + "  " + textE;
        EXPECT_TRUE(obsahuje(r.out, radek)) << radek << "\n" << r.out;
        char procenta[32];
        // A score of 0.95 becomes "  95,0 %  " once the point is replaced. The spaces on both
        // sides tie the match to a table cell.
        std::snprintf(procenta, sizeof procenta, "  %.1f %%  ", 100.0 * s.v.validace);
        std::string p = procenta;
        std::replace(p.begin(), p.end(), '.', ',');
        EXPECT_TRUE(obsahuje(r.out, p)) << p << "\n" << r.out;
    }
    EXPECT_TRUE(obsahuje(r.out, "Nejlepší: start " + std::to_string(b + 1) + " (seed " +
                                    std::to_string(t->vysledek(b).seed) + "), epocha " +
                                    std::to_string(t->vysledek(b).v.nejlepsiEpocha) + " z 25, validace "))
        << r.out;
    EXPECT_TRUE(obsahuje(r.out, "80 obrázků k učení, 3 starty na 3 vláknech\n")) << r.out;
    // The kept epoch becomes the epoch limit and "--keep last" takes the place of choosing by
    // validation: training that stops at the kept epoch ends on the very weights the run had
    // picked there.
    EXPECT_TRUE(obsahuje(r.out, "Tato síť znovu: nettrain-cli train --rule early --start-seed " +
                                    std::to_string(t->vysledek(b).seed) + " --max-epochs " +
                                    std::to_string(t->vysledek(b).v.nejlepsiEpocha) + " --keep last -o K.txt "))
        << r.out;
}

// One way a start can end. volby goes to the command, while maxEpoch, trpelivost and cil configure
// the library's run. The two must describe the same training, so a limit not named in volby has to
// repeat the command's default: 400 epochs, patience 60, and -1.0 where no target is given.
struct KonecReceptu {
    const char* nazev;
    std::vector<std::string> volby;
    int kod;
    const char* konec;  // the table's column
    int maxEpoch, trpelivost;
    double cil;
};

// GoogleTest finds this by argument-dependent lookup and then prints the case's name in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const KonecReceptu& k, std::ostream* os) { *os << k.nazev; }

class KonceReceptu : public PrikazyTest, public ::testing::WithParamInterface<KonecReceptu> {};

// Whatever ended the starts, the export has to equal the library's best network. The code is 1
// only in the case where a target was asked for and missed; running into the epoch cap or out of
// patience without a target counts as success.
TEST_P(KonceReceptu, EveryEndWritesTheBestNetworkWithItsExitCode) {
    const KonecReceptu& p = GetParam();
    std::vector<std::string> a = {"train", "--rule", "early", "--seed", "31", "--starts", "2", "-o", "K.txt"};
    // The case's options go in before the set, which stays the last argument.
    a.insert(a.end(), p.volby.begin(), p.volby.end());
    a.push_back(k_vzory);
    const Vysledek r = cli(a);
    EXPECT_EQ(r.kod, p.kod) << r.out << r.err;
    NastaveniReceptu n;
    n.maxEpoch = p.maxEpoch;
    n.trpelivost = p.trpelivost;
    n.cil = p.cil;
    EXPECT_EQ(readFile("K.txt"), exportReceptu(k_vzory, 31, 2, n));
    EXPECT_TRUE(obsahuje(r.out, std::string("  ") + p.konec + " ")) << r.out;
}

// Each case's name becomes part of the test's name, so it has to be unique and made of letters and
// digits. The cases with and without a reached target differ in their limits: 40 is met within the
// default 400 epochs, whereas 0 is not met in 4, so that run ends at the cap with code 1.
INSTANTIATE_TEST_SUITE_P(
    Recept, KonceReceptu,
    ::testing::Values(KonecReceptu{"Cap", {"--max-epochs", "6"}, 0, "strop", 6, 60, -1.0},
                      KonecReceptu{
                          "Patience", {"--patience", "2", "--max-epochs", "300"}, 0, "trpělivost", 300, 2, -1.0},
                      KonecReceptu{"TargetReached", {"--target", "40"}, 0, "cíl", 400, 60, 40.0},
                      KonecReceptu{"TargetNotReached", {"--target", "0", "--max-epochs", "4"}, 1, "strop", 4, 60, 0.0}),
    [](const auto& i) { return std::string(i.param.nazev); });

// The early rule is the recipe that was the default before the two-step one:
// the bytes it wrote then (FNV-1a of the export, and its length), taken from
// that program once its starts' seeds came from splitmix64, for a short run
// on the bundled set.
TEST_F(PrikazyTest, TheEarlyRuleStillWritesTheBytesItWroteAsTheDefault) {
    // Same options as in the test of the best validated start, apart from the number of jobs.
    // There the command is compared with the library as it is now, so a change to both would pass;
    // the fixed hash below notices it.
    const Vysledek r = cli({"train", "--rule", "early", "--seed", "500", "--starts", "3", "--jobs", "2", "--max-epochs",
                            "25", "-o", "K.txt", k_vzory});
    ASSERT_EQ(r.kod, 0) << r.err;
    const std::string bajty = readFile("K.txt");
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Xor first and multiply second is the order FNV-1a requires. Reading the bytes as unsigned
    // char keeps values above 127 positive, and the unsigned product wraps modulo 2^64 by
    // definition.
    for (unsigned char c : bajty) h = (h ^ c) * 0x100000001b3ull;
    // The length is checked apart from the hash, so a failure shows whether the export changed its
    // size or only its digits.
    EXPECT_EQ(bajty.size(), 25786u);
    EXPECT_EQ(h, 0x17bc9843ef609379ull);
}

// The default recipe: starts to their last epoch, the best validated one
// chosen, then its initial weights (its seed) trained again on every line.
TEST_F(PrikazyTest, TheTwoStepRecipeTrainsTheChosenStartAgainOnEverySeries) {
    // Follows the recipe by hand through the library: train the starts, take the best validated
    // one, then train its seed again on the whole set, and compare that network with the command's
    // file. The command runs with three jobs, with one and with JSON output, and all three exports
    // must be equal.
    const Vysledek r =
        cli({"train", "--seed", "40", "--starts", "3", "--jobs", "3", "--max-epochs", "40", "-o", "K.txt", k_vzory});
    ASSERT_EQ(r.kod, 0) << r.err;
    const Vysledek jedno =
        cli({"train", "--seed", "40", "--starts", "3", "--jobs", "1", "--max-epochs", "40", "-o", "J.txt", k_vzory});
    ASSERT_EQ(jedno.kod, 0) << jedno.err;
    EXPECT_EQ(readFile("J.txt"), readFile("K.txt")) << "threads change nothing";

    // Starts from the two-step recipe's own settings and changes only the epoch limit. A plain
    // NastaveniReceptu would describe the early rule, which keeps the best epoch rather than the
    // last.
    NastaveniReceptu n = nastaveniDvouStupnu();
    n.maxEpoch = 40;
    const Mnozina m = nactiMnozinuSouboru(k_vzory);
    const Rozdeleni d = rozdelNaRady(static_cast<int>(m.vstupy.vstupy.size()));
    const Priklady trenink = prikladyMnoziny(m, d.trenink), validace = prikladyMnoziny(m, d.validace),
                   vse = prikladyMnoziny(m, vsechnyRadky(m));
    VicestartovyRecept t(trenink, validace, 40, 3, n);
    t.spust(2, nullptr);
    const int b = t.nejlepsi();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.vysledek(i).v.nejlepsiEpocha, 40) << "start " << i + 1 << " keeps its last epoch";
        EXPECT_FALSE(jeLepsiRecept(t.vysledek(i), i, t.vysledek(b), b)) << "start " << i + 1 << " validates better";
    }
    // The winner's seed draws its initial weights and its batches; trained
    // again, without validation, on all 100 lines.
    std::unique_ptr<NeuronovaSit> sit(new NeuronovaSit);
    // The seed is the winner's own, not the run's 40. The same settings object is used as for the
    // starts, so both steps have the same number of epochs.
    const VysledekReceptu z = trenujRecept(vse, Priklady{}, t.vysledek(b).seed, n, *sit);
    EXPECT_EQ(z.epoch, 40);
    zapisExport(*sit, "cekany.txt");
    EXPECT_EQ(readFile("K.txt"), readFile("cekany.txt"));
    zapisExport(t.nejlepsiSit(), "start.txt");
    // Guards the comparison above: if the final training were skipped, the command would write the
    // winning start's network, and this is where it would show.
    EXPECT_NE(readFile("K.txt"), readFile("start.txt")) << "the start's own network is not the one written";
    EXPECT_TRUE(obsahuje(r.out, "Závěrečné učení na všech 100 obrázcích, seed " + std::to_string(t.vysledek(b).seed) +
                                    ": 40 epoch, E = "))
        << r.out;
    EXPECT_TRUE(obsahuje(r.out, "Recept best: validace na 2 řadách z 10")) << r.out;

    const Vysledek j =
        cli({"train", "--seed", "40", "--starts", "3", "--max-epochs", "40", "--json", "-o", "S.txt", k_vzory});
    ASSERT_EQ(j.kod, 0) << j.err;
    const clitest::Json js = clitest::ctiJson(j.out);
    // The JSON reader holds every number as a double, so the expected seed is converted the same
    // way before comparing.
    EXPECT_EQ(js["final_fit"]["seed"].c, static_cast<double>(t.vysledek(b).seed));
    EXPECT_EQ(js["final_fit"]["pictures"].c, 100);
    EXPECT_EQ(js["final_fit"]["epochs"].c, 40);
    EXPECT_FLOAT_EQ(static_cast<float>(js["final_fit"]["E"].c), z.E);
    EXPECT_EQ(readFile("S.txt"), readFile("K.txt"));
}

// train --profile int8 (int16): the written weights are what that profile
// computes with (each hidden weight an integer times its neuron's scale, each
// offset an integer), so each hidden output is the engine's rounded to 1/255.
template <class Sit>
void drziMrizku(const std::vector<std::string>& radky, const char* profil, Sit (*kvantuj)(const VahyExportu&)) {
    // The same checks run for both profiles, so a failure has to say which one it belongs to.
    SCOPED_TRACE(profil);
    // Reads K.txt from the test folder, so the caller must have trained with "-o K.txt" for this
    // very profile just before. The weights are quantized again from the file, which proves the
    // property of what was written and not of the values in memory.
    const VahyExportu v = nactiVahy("K.txt");
    const Sit q = kvantuj(v);
    // jedna is 2 to the power k_bity, exact in long double. A float threshold corresponds to the
    // integer offset naMeritko * threshold + jedna / 2, the relation checked below.
    const long double jedna = std::ldexp(1.0L, Sit::k_bity), naMeritko = 255 * jedna / 16;
    for (int h = 0; h < k_neur_skryt; ++h) {
        // The two tables are indexed in opposite orders: the quantized one by neuron and input,
        // the export by input and neuron. The product is formed in long double and rounded to
        // float once, so equality can be exact.
        for (int j = 0; j < k_neur_vstup; ++j)
            ASSERT_EQ(static_cast<float>(q.wSkryt[h][j] * static_cast<long double>(q.skrytMeritka[h])), v.wSkryt[j][h])
                << "hidden " << h << " input " << j;
        // A number equals its floor only when it is whole, so this demands a multiplier that was
        // an integer before any rounding.
        ASSERT_EQ(q.skrytNasobkyPresne[h], std::floor(q.skrytNasobkyPresne[h])) << h;
        // The threshold's float is as near the offset's integer as it can be:
        // it reads back as that integer (int16's grid is finer than a float).
        EXPECT_LT(std::fabs(static_cast<double>(naMeritko * v.skrytPrahy[h] + jedna / 2 - q.skrytPosunyPresne[h])),
                  std::max(0.01, static_cast<double>(naMeritko) * std::fabs(v.skrytPrahy[h]) * 0x1p-24))
            << h;
    }
    std::unique_ptr<NeuronovaSit> sit(new NeuronovaSit);
    pouzijVahy(v, *sit);
    int ruznych = 0;
    for (const std::string& radek : radky) {
        bool pixely[k_neur_vstup];
        for (int j = 0; j < k_neur_vstup; ++j) {
            // Both engines get the same picture: '1' is a set pixel and any other character is
            // not.
            pixely[j] = radek[static_cast<std::size_t>(j)] == '1';
            sit->vstup[j] = pixely[j] ? 1.0f : 0.0f;
        }
        vypocetSite(*sit);
        const VysledekCely c = vypocetZDefinice(q, pixely);
        // Rounding to the nearest of 255 steps moves a value by at most half a step, and the extra
        // 1e-3 covers float arithmetic. An output of 0.5 is 127.5 steps, so both 127 and 128 would
        // pass.
        for (int h = 0; h < k_neur_skryt; ++h)
            ASSERT_NEAR(c.skryt[h], sit->skrytVystup[h] * 255.0f, 0.5f + 1e-3f) << radek << " hidden " << h;
        // One character for each output neuron, '1' from 0.5 up. The integer engine's answer is
        // built with an explicit length, so it needs no terminating zero.
        std::string odpoved;
        for (int o = 0; o < k_neur_vystup; ++o) odpoved += sit->vystup[o] >= 0.5f ? '1' : '0';
        ruznych += odpoved != std::string(c.odpoved, k_neur_vystup);
    }
    // Rounded hidden outputs can push an output that lies close to 0.5 over the threshold, so one
    // differing picture is accepted; more would mean the profile computes something else.
    EXPECT_LE(ruznych, 1) << "of " << radky.size();
}

TEST_F(PrikazyTest, TrainingForAnIntegerProfileWritesWeightsItHoldsExactly) {
    for (const char* profil : {"int8", "int16"}) {
        const Vysledek r = cli({"train", "--profile", profil, "--seed", "3", "--starts", "2", "--max-epochs", "20",
                                "-o", "K.txt", k_vzory});
        ASSERT_EQ(r.kod, 0) << r.err;
        // The tuning on the profile's grid has its own length: 100 epochs are reported although
        // --max-epochs is 20.
        EXPECT_TRUE(obsahuje(r.out, std::string("Doladění na mřížce profilu ") + profil + ": 100 epoch, E = "))
            << r.out;
        // The two quantizers return different types, so the choice has to be written as two calls
        // of the template and can't be made by picking a function in the loop.
        if (std::string(profil) == "int8") drziMrizku(radky_, profil, kvantujInt8);
        else drziMrizku(radky_, profil, kvantujInt16);
    }
}

TEST_F(PrikazyTest, TheRecipeValidatesOnAGivenSetOrOnNothing) {
    writeFile("val.txt", spoj(radky_, 40, 20));
    const Vysledek s = cli({"train", "--seed", "3", "--starts", "1", "--max-epochs", "8", "--validate", "val.txt",
                            "--json", "-o", "S.txt", "sada40.txt"});
    ASSERT_EQ(s.kod, 0) << s.err;
    const clitest::Json j = clitest::ctiJson(s.out);
    // The keys are compared as a list and in order, so adding, renaming or moving one fails here,
    // even where its value is null.
    EXPECT_EQ(j.klice(), (std::vector<std::string>{"rule", "set", "settings", "seeds", "train_pictures", "validation",
                                                   "starts", "kept", "final_fit", "profile", "grid", "export",
                                                   "reproduce", "every_line", "interrupted"}));
    EXPECT_EQ(j["rule"].t, "best");
    // Validated on another set, the recipe trains on every line already.
    EXPECT_EQ(j["final_fit"].druh, clitest::Json::nic);
    EXPECT_EQ(j["grid"].druh, clitest::Json::nic);
    EXPECT_EQ(j["profile"].t, "float");
    EXPECT_EQ(j["train_pictures"].c, 40);
    EXPECT_EQ(j["validation"]["source"].t, "file");
    EXPECT_EQ(j["validation"]["pictures"].c, 20);
    ASSERT_EQ(j["starts"].prvky.size(), 1u);
    const clitest::Json& st = j["starts"][0];
    EXPECT_EQ(st.klice(), (std::vector<std::string>{"start", "seed", "epochs", "kept_epoch", "E", "validation",
                                                    "result", "seconds"}));
    EXPECT_EQ(st["epochs"].c, 8);
    EXPECT_EQ(st["result"].t, "cap");
    // The score reported is what the written network does on that set.
    NeuronovaSit sit;
    // The weights are read back from the written export, so the score is recomputed from the file
    // a user would get. It is compared without tolerance, which means the JSON has to carry enough
    // digits to restore the same double.
    pouzijVahy(nactiVahy("S.txt"), sit);
    const Mnozina val = nactiMnozinuSouboru("val.txt");
    EXPECT_EQ(st["validation"].c, presnostPrisne(sit, prikladyMnoziny(val, vsechnyRadky(val))));
    EXPECT_EQ(j["kept"]["epoch"].c, st["kept_epoch"].c);
    EXPECT_EQ(j["export"].t, "S.txt");

    // Four series are too few to hold one out; none asks for no validation.
    for (const std::vector<std::string>& volby : {std::vector<std::string>{}, {"--validate", "none"}}) {
        // The set is appended last, after the options of the case. Both cases must come out alike:
        // the source is "none", all 40 pictures train and the start's validation is null rather
        // than 0.
        std::vector<std::string> a = {"train", "--seed", "3", "--starts", "1", "--max-epochs", "8", "--json"};
        a.insert(a.end(), volby.begin(), volby.end());
        a.push_back("sada40.txt");
        const Vysledek n = cli(a);
        ASSERT_EQ(n.kod, 0) << n.err;
        const clitest::Json k = clitest::ctiJson(n.out);
        EXPECT_EQ(k["validation"]["source"].t, "none");
        EXPECT_EQ(k["train_pictures"].c, 40);
        EXPECT_EQ(k["starts"][0]["validation"].druh, clitest::Json::nic);
    }
}

// The words of a command line as a POSIX shell splits them (single quotes
// only, which is all the printed commands use).
std::vector<std::string> slovaShellu(const std::string& radek) {
    std::vector<std::string> slova;
    std::string slovo;
    // ve says that the position is inside quotes; ma says that a word has begun. The second flag
    // is needed because an empty word '' has no characters by which it could be recognized.
    bool ve = false, ma = false;
    for (char c : radek) {
        if (c == '\'') {
            // A quote only switches the mode and is not copied. So -o 'a b.txt' gives the two
            // words "-o" and "a b.txt".
            ve = !ve;
            ma = true;
        } else if (c == ' ' && !ve) {
            // Several spaces in a row add no empty words, since ma is cleared after the first of
            // them.
            if (ma) slova.push_back(slovo);
            slovo.clear();
            ma = false;
        } else {
            slovo += c;
            ma = true;
        }
    }
    // The last word has no space behind it to end it, so it is stored here.
    if (ma) slova.push_back(slovo);
    return slova;
}

// The rest of the line after `zacatek` in text ("" when there is none).
std::string radekPo(const std::string& text, const std::string& zacatek) {
    const std::size_t i = text.find(zacatek);
    if (i == std::string::npos) return "";
    const std::size_t od = i + zacatek.size();
    // When no line break follows, find returns npos; the length is then larger than the rest of
    // the text and substr stops at its end.
    return text.substr(od, text.find('\n', od) - od);
}

// If the starts simply took seed, seed + 1 and so on, the runs with seeds 1 and 2 would share
// three of their four starts (2, 3 and 4) and could choose the same one. The test wants all twelve
// seeds distinct and the three exports different.
TEST_F(PrikazyTest, ConsecutiveSeedsShareNoStartAndTrainDifferentNetworks) {
    std::vector<std::string> exporty;
    std::vector<std::int64_t> seedy;
    for (int seed = 1; seed <= 3; ++seed) {
        const std::string soubor = "K" + std::to_string(seed) + ".txt";
        const Vysledek r = cli({"train", "--seed", std::to_string(seed), "--starts", "4", "--max-epochs", "6", "--json",
                                "-o", soubor, k_vzory});
        ASSERT_EQ(r.kod, 0) << r.err;
        const clitest::Json j = clitest::ctiJson(r.out);
        ASSERT_EQ(j["seeds"].prvky.size(), 4u);
        for (const clitest::Json& x : j["seeds"].prvky) seedy.push_back(static_cast<std::int64_t>(x.c));
        exporty.push_back(readFile(soubor));
    }
    EXPECT_NE(exporty[0], exporty[1]);
    EXPECT_NE(exporty[1], exporty[2]);
    EXPECT_NE(exporty[0], exporty[2]);
    // Sorting brings equal seeds next to each other, so adjacent_find returns the end exactly when
    // there are no duplicates.
    std::sort(seedy.begin(), seedy.end());
    EXPECT_EQ(std::adjacent_find(seedy.begin(), seedy.end()), seedy.end());
}

// A run prints the command that writes its network again and, for the early
// rule on held-out series, the one that trains the same start on every line;
// run as printed, the first writes the same bytes, the second what that start
// makes of every line in as many epochs, its last one kept.
struct Znovu {
    // A case of the repeat test. volby is added to a fixed base run of three starts and 60 epochs.
    const char* nazev;
    std::vector<std::string> volby;
    bool naRadach;  // the early rule, validated on the set's own series
};

void PrintTo(const Znovu& z, std::ostream* os) { *os << z.nazev; }

class PrikazZnovu : public PrikazyTest, public ::testing::WithParamInterface<Znovu> {};

// Runs the training twice, with and without JSON, and then feeds the printed commands back into
// the program. The repeating command must restore K.txt byte for byte; the one for every line is
// checked against a network trained directly through the library.
TEST_P(PrikazZnovu, WritesTheNetworkItDescribesByteForByte) {
    const Znovu& p = GetParam();
    // Written for all cases, though only some validate on it; the printed command refers to it by
    // the same relative name, so it must still be there when that command runs.
    writeFile("val.txt", spoj(radky_, 40, 20));
    std::vector<std::string> a = {"train", "--seed", "77", "--starts", "3", "--max-epochs", "60", "-o", "K.txt"};
    a.insert(a.end(), p.volby.begin(), p.volby.end());
    a.push_back(k_vzory);
    // Goes in just before the set, which stays last. That is why the later erase at end() - 2
    // removes exactly this option and leaves the plain command line.
    a.insert(a.end() - 1, "--json");
    const clitest::Json j = clitest::ctiJson(cli(a).out);
    // Has to be read before the next run, which writes to the same name.
    const std::string jsonem = readFile("K.txt");
    a.erase(a.end() - 2);
    const Vysledek r = cli(a);
    ASSERT_EQ(r.kod, 0) << r.err;
    const std::string puvodni = readFile("K.txt");
    ASSERT_EQ(jsonem, puvodni);

    const std::string znovu = radekPo(r.out, "Tato síť znovu: ");
    ASSERT_FALSE(znovu.empty()) << r.out;
    EXPECT_EQ(j["reproduce"].t, znovu);
    std::vector<std::string> slova = slovaShellu(znovu);
    ASSERT_GE(slova.size(), 2u);
    ASSERT_EQ(slova[0], "nettrain-cli");
    // cli expects the arguments without the program's name.
    slova.erase(slova.begin());
    // With the old export gone, the comparison below can succeed only if the printed command
    // itself writes K.txt.
    std::remove("K.txt");
    const Vysledek z = cli(slova);
    ASSERT_EQ(z.kod, 0) << z.err;
    EXPECT_EQ(readFile("K.txt"), puvodni) << znovu;
    // The best rule's written network is its winner's seed on every line,
    // the final fit where series were held out.
    if (j["rule"].t == "best") {
        // The JSON seed is a double, so it goes through a 64-bit integer to be written as plain
        // digits, without a decimal part or an exponent.
        const std::string seed = std::to_string(static_cast<std::int64_t>(j["kept"]["seed"].c));
        EXPECT_TRUE(obsahuje(znovu, " --validate none --start-seed " + seed + " --max-epochs 60 --keep last")) << znovu;
        if (j["validation"]["source"].t == "series") {
            EXPECT_EQ(j["final_fit"]["seed"].c, j["kept"]["seed"].c);
        }
    }

    const std::string vse = radekPo(r.out, "Tentýž start na všech řádcích bez validace: ");
    // The second command must be printed in just those cases that set naRadach, and be missing in
    // the others, where the JSON holds null in its place.
    ASSERT_EQ(!vse.empty(), p.naRadach) << r.out;
    if (!p.naRadach) {
        EXPECT_EQ(j["every_line"].druh, clitest::Json::nic);
        return;
    }
    EXPECT_EQ(j["every_line"].t, vse);
    slova = slovaShellu(vse);
    slova.erase(slova.begin());
    // The first word is now the command "train", so the option goes in after it.
    slova.insert(slova.begin() + 1, "--json");
    const Vysledek v = cli(slova);
    ASSERT_EQ(v.kod, 0) << v.err;
    const clitest::Json jv = clitest::ctiJson(v.out);
    EXPECT_EQ(jv["kept"]["epoch"].c, j["kept"]["epoch"].c);
    EXPECT_EQ(jv["starts"][0]["epochs"].c, j["kept"]["epoch"].c);
    // The kept start, trained alone on every line for its kept epochs.
    const Mnozina m = nactiMnozinuSouboru(k_vzory);
    NastaveniReceptu n;
    augmentaceZTextu(j["settings"]["augment"].t, n.augmentace);
    // The kept epoch becomes the limit, and posledni keeps the last epoch. With no validation set
    // there is nothing to choose an epoch by, so the length found earlier is reused.
    n.maxEpoch = static_cast<int>(j["kept"]["epoch"].c);
    n.posledni = true;
    NeuronovaSit sit;
    trenujRecept(prikladyMnoziny(m, vsechnyRadky(m)), Priklady{}, static_cast<std::int64_t>(j["kept"]["seed"].c), n,
                 sit);
    zapisExport(sit, "cekany.txt");
    // The second command writes to its own name, made from K.txt, so it leaves the first network
    // alone.
    EXPECT_EQ(readFile("K-vse.txt"), readFile("cekany.txt")) << vse;
}

// The last value is true only for the two early cases validated on the set's own series. The best
// rule trains its winner on every line anyway, and with another set or no validation nothing is
// held out, so a second command would have nothing to add.
INSTANTIATE_TEST_SUITE_P(
    Recept, PrikazZnovu,
    ::testing::Values(
        Znovu{"BestOnItsSeries", {}, false}, Znovu{"BestWithSomeTransforms", {"--augment", "shift,thin"}, false},
        Znovu{"BestOnAnotherSet", {"--validate", "val.txt"}, false},
        Znovu{"BestWithoutValidation", {"--validate", "none"}, false},
        Znovu{"BestOnTheGridOfInt8", {"--profile", "int8"}, false},
        Znovu{"EarlyOnItsSeries", {"--rule", "early"}, true},
        Znovu{"EarlyWithSomeTransforms", {"--rule", "early", "--augment", "shift,thin"}, true},
        Znovu{"EarlyOnAnotherSet", {"--rule", "early", "--validate", "val.txt"}, false},
        Znovu{"EarlyWithoutValidation", {"--rule", "early", "--validate", "none"}, false},
        Znovu{"EarlyOnTheGridOfInt16", {"--rule", "early", "--profile", "int16", "--validate", "none"}, false}),
    [](const auto& i) { return std::string(i.param.nazev); });

// Checks that the settings in the JSON are enough to describe the run: the values given on the
// command line, the defaults that were not given, such as four copies, and null for a target that
// does not apply.
TEST_F(PrikazyTest, TheJsonOfTheRecipeHoldsItsSettingsAndEverySeed) {
    const Vysledek r = cli({"train", "--rule", "early", "--seed", "9", "--starts", "3", "--max-epochs", "7",
                            "--patience", "5", "--augment", "slant,noise", "--json", "-o", "K.txt", k_vzory});
    ASSERT_EQ(r.kod, 0) << r.err;
    const clitest::Json j = clitest::ctiJson(r.out);
    const clitest::Json& n = j["settings"];
    EXPECT_EQ(n["augment"].t, "slant,noise");
    EXPECT_EQ(n["copies"].c, 4);
    EXPECT_EQ(n["max_epochs"].c, 7);
    EXPECT_EQ(n["patience"].c, 5);
    EXPECT_EQ(n["keep"].t, "best");
    EXPECT_EQ(n["schedule"].t, "constant");
    EXPECT_EQ(n["starts"].c, 3);
    EXPECT_EQ(n["seed"].c, 9);
    EXPECT_EQ(n["target"].druh, clitest::Json::nic);
    ASSERT_EQ(j["seeds"].prvky.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The seeds listed must be those seedStartu derives from the run's seed 9, and each start
        // must carry the one at its own position.
        EXPECT_EQ(static_cast<std::int64_t>(j["seeds"][i].c), seedStartu(9, static_cast<int>(i)));
        EXPECT_EQ(j["starts"][i]["seed"].c, j["seeds"][i].c);
    }
    // The two-step recipe: every epoch on a cosine, the last kept, no patience.
    const clitest::Json b = clitest::ctiJson(
        cli({"train", "--seed", "9", "--starts", "2", "--max-epochs", "3", "--json", "-o", "K.txt", k_vzory}).out);
    EXPECT_EQ(b["rule"].t, "best");
    EXPECT_EQ(b["settings"]["keep"].t, "last");
    EXPECT_EQ(b["settings"]["schedule"].t, "cosine");
    // Patience has no meaning where every epoch is run, so it is null and not some unused number.
    EXPECT_EQ(b["settings"]["patience"].druh, clitest::Json::nic);
    EXPECT_EQ(b["settings"]["max_epochs"].c, 3);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<std::int64_t>(b["seeds"][i].c), seedStartu(9, static_cast<int>(i)));
}

// Only whole series count when every fifth is held out. Of the nine whole ones just the 5th
// validates, so 95 - 10 = 85 lines train, among them the five of the unfinished series.
TEST_F(PrikazyTest, APartialLastSeriesTrainsAndTheHeaderCountsWhatIsHeldOut) {
    // 95 lines: nine whole series and five lines of a tenth, which would be a fifth one.
    writeFile("sada95.txt", spoj(radky_, 0, 95));
    const Vysledek r =
        cli({"train", "--seed", "3", "--starts", "2", "--jobs", "1", "--max-epochs", "3", "-o", "K.txt", "sada95.txt"});
    ASSERT_EQ(r.kod, 0) << r.err;
    EXPECT_TRUE(
        obsahuje(r.out, "validace na 1 řadě z 9 (každá pátá), neúplná poslední řada (5 řádků) se učí; augmentace"))
        << r.out;
    EXPECT_TRUE(obsahuje(r.out, "; 85 obrázků k učení, 2 starty na 1 vlákně\n")) << r.out;
    const clitest::Json j = clitest::ctiJson(
        cli({"train", "--seed", "3", "--starts", "1", "--max-epochs", "3", "--json", "-o", "K.txt", "sada95.txt"}).out);
    EXPECT_EQ(j["train_pictures"].c, 85);
    EXPECT_EQ(j["validation"]["pictures"].c, 10);
}

// The share of a set's pictures whose own digit has the highest output,
// counted here from the forward pass alone.
double nejvyssiSpravne(const NeuronovaSit& vahy, const std::string& sada) {
    const Mnozina m = nactiMnozinuSouboru(sada);
    // The forward pass writes into the network, so it works on a copy and the caller's weights
    // stay unchanged.
    NeuronovaSit sit = vahy;
    int dobre = 0;
    for (std::size_t i = 0; i < m.vstupy.vstupy.size(); ++i) {
        std::copy(m.vstupy.vstupy[i].begin(), m.vstupy.vstupy[i].end(), sit.vstup);
        vypocetSite(sit);
        const float* o = sit.vystup;
        // Output o belongs to the digit 9 - o. The fourth line (i = 3) shows a 3, so its own
        // output is number 6.
        const int vlastni = 9 - static_cast<int>(i % 10);
        // The digit's own output always satisfies the comparison, so a count of 1 means that it is
        // strictly the highest. A tie for the first place counts as a miss.
        dobre += std::count_if(o, o + 10, [&](float x) { return x >= o[vlastni]; }) == 1;
    }
    return static_cast<double>(dobre) / static_cast<double>(m.vstupy.vstupy.size());
}

// One refused command line; zprava is a part of the message that has to appear on the error
// stream.
struct SpatnyPrikaz {
    const char* nazev;
    std::vector<std::string> argumenty;
    std::string zprava;
};

// The cases run one after another in the same folder, and none may change it. That is checked by
// an old export under the default output name, whose content must survive, and by the number of
// entries at the end.
TEST_F(PrikazyTest, BadCommandLinesAndInputsExitWithTwoAndWriteNothing) {
    writeFile("Koeficienty.txt", "stary export");
    std::string spatna = spoj(radky_, 0, 20);
    spatna[15 * 90 - 90 + 30] = 'x';  // line 15, character 31
    spatna[18 * 90 - 90 + 87] = ' ';  // line 18, character 88
    writeFile("spatna.txt", spatna);
    writeFile("prazdna.txt", "");
    // Looks like an export at first but has two values in a row where 14 belong, so it tests the
    // count check, not the check for a missing file.
    writeFile("zly_export.txt", "float wSkryt[k_neur_vstup][k_neur_skryt] = {{1,2}};");
    std::filesystem::create_directory("slozka");
    std::string stitky;
    for (int i = 0; i < 40; ++i) stitky += std::to_string(i % 10) + "\n";
    writeFile("stitky40.txt", stitky);
    // A label and its line break take two characters, so dropping the first two leaves 39 labels
    // for 40 pictures.
    writeFile("stitky39.txt", stitky.substr(2));
    std::string stitkyX = stitky;
    stitkyX.replace(12, 1, "12");
    writeFile("stitky_x.txt", stitkyX);
    const SpatnyPrikaz pripady[] = {
        {"unknown option", {"train", "--rule", "whole", "--sed", "5", "sada40.txt"}, "neznámá volba --sed"},
        {"unknown short option", {"train", "--rule", "whole", "-x", "sada40.txt"}, "neznámá volba -x"},
        {"missing value", {"train", "--rule", "whole", "sada40.txt", "--seed"}, "volbě --seed chybí hodnota S"},
        {"a flag with a value", {"train", "--rule", "whole", "--quiet=1", "sada40.txt"}, "nemá hodnotu"},
        {"no set", {"train", "--rule", "whole", "--seed", "5"}, "chybí množina SADA"},
        {"two sets", {"train", "--rule", "whole", "sada40.txt", "sada40.txt"}, "čekám jednu množinu"},
        {"bad rule", {"train", "--rule", "half", "sada40.txt"}, "--rule: „half“ není pravidlo"},
        {"seed not a number",
         {"train", "--rule", "whole", "--seed", "12a", "sada40.txt"},
         "--seed: „12a“ není celé číslo"},
        {"negative seed", {"train", "--rule", "whole", "--seed", "-1", "sada40.txt"}, "--seed: „-1“ je mimo rozsah"},
        {"target not a number",
         {"train", "--rule", "whole", "--target", "jedna", "sada40.txt"},
         "--target: „jedna“ není číslo"},
        {"negative target",
         {"train", "--rule", "whole", "--target", "-0.5", "sada40.txt"},
         "--target: „-0.5“ je mimo rozsah"},
        {"infinite target", {"train", "--rule", "whole", "--target", "1e999", "sada40.txt"}, "není číslo"},
        {"negative epochs",
         {"train", "--rule", "whole", "--max-epochs", "-3", "sada40.txt"},
         "--max-epochs: „-3“ je mimo rozsah"},
        {"too many epochs", {"train", "--rule", "whole", "--max-epochs", "2147483648", "sada40.txt"}, "mimo rozsah"},
        {"no starts", {"train", "--rule", "whole", "--starts", "0", "sada40.txt"}, "--starts: „0“ je mimo rozsah"},
        {"no threads", {"train", "--rule", "whole", "--jobs", "0", "sada40.txt"}, "--jobs: „0“ je mimo rozsah"},
        {"seed and init-from",
         {"train", "--rule", "whole", "--seed", "1", "--init-from", "x.txt", "sada40.txt"},
         "--seed a --init-from"},
        {"starts and init-from",
         {"train", "--rule", "whole", "--starts", "2", "--init-from", "x.txt", "sada40.txt"},
         "--starts a --init-from"},
        {"a set that is not there", {"train", "--rule", "whole", "chybi.txt"}, "chybi.txt"},
        {"an unknown transform", {"train", "--augment", "shift,rotate", "sada40.txt"}, "--augment: „shift,rotate“"},
        {"augmenting a window's rule",
         {"train", "--rule", "whole", "--augment", "all", "sada40.txt"},
         "--augment patří k výchozímu receptu"},
        {"validating a window's rule",
         {"train", "--rule", "proportional", "--validate", "none", "sada40.txt"},
         "--validate patří k výchozímu receptu"},
        {"the recipe from an export", {"train", "--init-from", "x.txt", "sada40.txt"}, "--init-from patří k pravidlům"},
        {"no patience",
         {"train", "--rule", "early", "--patience", "0", "sada40.txt"},
         "--patience: „0“ je mimo rozsah"},
        {"patience of the two-step recipe",
         {"train", "--patience", "5", "sada40.txt"},
         "--patience patří k receptu early"},
        {"a profile that is none",
         {"train", "--profile", "int4", "sada40.txt"},
         "--profile je float, avr, int8 nebo int16"},
        {"a profile for a window's rule",
         {"train", "--rule", "whole", "--profile", "int8", "sada40.txt"},
         "--profile patří k receptům best a early"},
        {"a start's seed and a run's",
         {"train", "--seed", "1", "--start-seed", "5", "sada40.txt"},
         "--seed a --start-seed nejdou spolu"},
        {"a start's seed and starts",
         {"train", "--starts", "2", "--start-seed", "5", "sada40.txt"},
         "--starts a --start-seed nejdou spolu"},
        {"a start's seed for a window's rule",
         {"train", "--rule", "whole", "--start-seed", "5", "sada40.txt"},
         "--start-seed patří k výchozímu receptu"},
        {"a negative start's seed", {"train", "--start-seed", "-5", "sada40.txt"}, "--start-seed: „-5“ je mimo rozsah"},
        {"keep something else", {"train", "--keep", "first", "sada40.txt"}, "--keep: „first“ není best ani last"},
        {"keep the best epoch of the two-step recipe",
         {"train", "--keep", "best", "sada40.txt"},
         "--keep best patří k receptu early"},
        {"keep last with patience",
         {"train", "--rule", "early", "--keep", "last", "--patience", "5", "sada40.txt"},
         "--patience a --keep last nejdou spolu"},
        {"a validation set that is not there", {"train", "--validate", "chybi.txt", "sada40.txt"}, "chybi.txt"},
        {"a set with bad lines",
         {"train", "--rule", "whole", "spatna.txt"},
         "spatna.txt: řádek 15, znak 31: „x“ není platné celé číslo"},
        {"the second bad line too",
         {"train", "--rule", "whole", "spatna.txt"},
         "spatna.txt: řádek 18, znak 88: „ “ není platné celé číslo"},
        {"an empty set", {"train", "--rule", "whole", "prazdna.txt"}, "prazdna.txt: množina nemá žádný řádek"},
        {"output in a missing folder",
         {"train", "--rule", "whole", "-o", "neni/K.txt", "sada40.txt"},
         "složka „neni“ neexistuje"},
        {"output is a folder", {"train", "--rule", "whole", "-o", "slozka", "sada40.txt"}, "je to složka"},
        {"log in a missing folder", {"train", "--rule", "whole", "--log", "neni/e.csv", "sada40.txt"}, "neexistuje"},
        {"init-from a bad export",
         {"train", "--rule", "whole", "--init-from", "zly_export.txt", "sada40.txt"},
         "zly_export.txt: řádek 1: wSkryt[0]: počet hodnot je 2, má být 14"},
        {"eval without a set", {"eval", "Koeficienty.txt"}, "chybí množina SADA"},
        {"eval of a bad export", {"eval", "zly_export.txt", "sada40.txt"}, "zly_export.txt: není export vah této sítě"},
        {"eval of a set with bad lines",
         {"eval", k_export, "sada40.txt", "spatna.txt"},
         "spatna.txt: řádek 15, znak 31"},
        {"eval png in a missing folder", {"eval", "--png", "neni/e.png", k_export, "sada40.txt"}, "neexistuje"},
        {"info of a missing set", {"info", "chybi.txt"}, "chybi.txt"},
        {"eval of an empty set", {"eval", k_export, "prazdna.txt"}, "prazdna.txt: množina nemá žádný řádek"},
        {"labels for a window's rule",
         {"train", "--rule", "whole", "--labels", "stitky40.txt", "sada40.txt"},
         "--labels patří k výchozímu receptu"},
        {"labels for two sets", {"eval", "--labels", "stitky40.txt", k_export, "sada40.txt", "sada40.txt"}, "--labels"},
        {"too few labels",
         {"train", "--labels", "stitky39.txt", "--max-epochs", "1", "sada40.txt"},
         "stitky39.txt: 39 štítků, ale množina sada40.txt má 40 řádků"},
        {"too few labels for eval", {"eval", "--labels", "stitky39.txt", k_export, "sada40.txt"}, "39 štítků"},
        {"too few labels for info", {"info", "--labels", "stitky39.txt", "sada40.txt"}, "39 štítků"},
        {"a label that is not a digit",
         {"eval", "--labels", "stitky_x.txt", k_export, "sada40.txt"},
         "stitky_x.txt: řádek 7: „12“ není číslice 0 až 9"},
        {"a missing label file",
         {"info", "--labels", "chybi.txt", "sada40.txt"},
         "chybi.txt“ nelze číst: soubor nebo složka neexistuje"},
    };
    // Code 2 alone would not tell one refusal from another, so each case also names its message.
    // The old export is read again after each run, which ties a change to the case that made it.
    for (const SpatnyPrikaz& p : pripady) {
        SCOPED_TRACE(p.nazev);
        const Vysledek r = cli(p.argumenty);
        EXPECT_EQ(r.kod, 2);
        EXPECT_TRUE(obsahuje(r.err, p.zprava)) << r.err;
        EXPECT_FALSE(obsahuje(r.out, "Export vah")) << r.out;
        EXPECT_EQ(readFile("Koeficienty.txt"), "stary export");
    }
    // The nine are sada40.txt from SetUp, the old export, the two bad sets, the bad export, the
    // folder and the three label files. Preparing another file above means raising this number.
    EXPECT_EQ(entries(), 9u);  // nothing new beside the files made above
}

// Scores two sets with the bundled weights and compares the text and the JSON with the library's
// evaluation. The argmax accuracy is counted by a separate function, so it does not rest on the
// code it checks.
TEST_F(PrikazyTest, EvalScoresEverySetAndItsJsonHoldsTheSameWithTheGivenKeys) {
    // Pictures no hand drew: the bundled network misses them in every way.
    std::mt19937 g(3);
    std::vector<std::string> nahodne;
    for (int i = 0; i < 60; ++i) {
        std::string s(88, '0');
        // The share of black pixels grows from 20 % in the first picture to 49 % in the last (20 +
        // 59 / 2). mt19937 gives the same sequence on every platform for a given seed, which the
        // standard's distributions do not promise, hence the plain remainder.
        for (char& c : s) c = static_cast<int>(g() % 100) < 20 + i / 2 ? '1' : '0';
        nahodne.push_back(s);
    }
    writeFile("druha.txt", spoj(nahodne, 0, 60));
    const NeuronovaSit vahy = [] {
        NeuronovaSit s;
        pouzijVahy(nactiVahy(k_export), s);
        return s;
    }();
    const HodnoceniMnoziny cekane[] = {ohodnot(vahy, nactiMnozinuSouboru("sada40.txt")),
                                       ohodnot(vahy, nactiMnozinuSouboru("druha.txt"))};

    const Vysledek text = cli({"eval", k_export, "sada40.txt", "druha.txt"});
    ASSERT_EQ(text.kod, 0) << text.err;
    EXPECT_TRUE(obsahuje(text.out, "sada40.txt: 40 obrázků, správně " + std::to_string(cekane[0].spravne))) << text.out;
    EXPECT_TRUE(obsahuje(text.out, "druha.txt: 60 obrázků")) << text.out;

    const Vysledek j = cli({"eval", "--json", "--png", "e.png", k_export, "sada40.txt", "druha.txt"});
    ASSERT_EQ(j.kod, 0) << j.err;
    EXPECT_EQ(readFile("e.png").substr(0, 4), "\x89PNG");
    const clitest::Json koren = clitest::ctiJson(j.out);
    EXPECT_EQ(koren.klice(), std::vector<std::string>{"sets"});
    ASSERT_EQ(koren["sets"].prvky.size(), 2u);
    int minutych = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const clitest::Json& s = koren["sets"][i];
        const HodnoceniMnoziny& h = cekane[i];
        EXPECT_EQ(s.klice(), (std::vector<std::string>{"file", "pictures", "correct", "wrong", "ambiguous", "none",
                                                       "accuracy", "argmax_accuracy", "confusion", "misses"}));
        EXPECT_EQ(s["file"].t, i ? "druha.txt" : "sada40.txt");
        EXPECT_EQ(s["pictures"].c, h.obrazku);
        EXPECT_EQ(s["correct"].c, h.spravne);
        EXPECT_EQ(s["wrong"].c, h.spatne);
        EXPECT_EQ(s["ambiguous"].c, h.vice);
        EXPECT_EQ(s["none"].c, h.zadna);
        EXPECT_EQ(s["accuracy"].c, h.presnost());
        EXPECT_EQ(s["argmax_accuracy"].c, nejvyssiSpravne(vahy, i ? "druha.txt" : "sada40.txt"));
        // A row for each digit shown and twelve columns: the ten digits as answers, then the two
        // kinds of verdict without a single digit.
        ASSERT_EQ(s["confusion"].prvky.size(), 10u);
        for (int r = 0; r < 10; ++r) {
            ASSERT_EQ(s["confusion"][static_cast<std::size_t>(r)].prvky.size(), 12u);
            for (int c = 0; c < 12; ++c)
                EXPECT_EQ(s["confusion"][static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].c, h.matice[r][c]);
        }
        ASSERT_EQ(s["misses"].prvky.size(), h.minuti.size());
        for (std::size_t m = 0; m < h.minuti.size(); ++m) {
            const clitest::Json& x = s["misses"][m];
            EXPECT_EQ(x.klice(), (std::vector<std::string>{"line", "digit", "answer", "outputs"}));
            EXPECT_EQ(x["line"].c, h.minuti[m].radek);
            EXPECT_EQ(x["digit"].c, h.minuti[m].cislice);
            // A digit is written as a number, so it is read from c; the other two verdicts are
            // words and are read from t.
            if (h.minuti[m].odpoved < 10) EXPECT_EQ(x["answer"].c, h.minuti[m].odpoved);
            else EXPECT_EQ(x["answer"].t, h.minuti[m].odpoved == k_sloupecVice ? "ambiguous" : "none");
            const clitest::Json& o = x["outputs"];
            ASSERT_EQ(o.klice(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
            // Each digit's output reads back as the same float, and the digits
            // at 0.5 or above are the answer.
            int nad = 0, nadCislice = -1;
            // The JSON names the outputs by digit, from "0" up, while vystupy keeps the network's
            // order, where digit c sits at 9 - c. Mixing up the two would swap 0 with 9, 1 with 8
            // and so on.
            for (int c = 0; c < 10; ++c) {
                EXPECT_EQ(static_cast<float>(o[std::to_string(c)].c), h.minuti[m].vystupy[9 - c]);
                if (o[std::to_string(c)].c >= 0.5) ++nad, nadCislice = c;
            }
            // Outputs of at least 0.5 decide the verdict: exactly one gives that digit, two or
            // more are ambiguous, none gives "none". If 3 and 8 both pass, nad is 2 and the answer
            // must be "ambiguous".
            if (h.minuti[m].odpoved < 10) {
                EXPECT_EQ(nadCislice, h.minuti[m].odpoved);
            }
            if (h.minuti[m].odpoved == k_sloupecVice) {
                EXPECT_GE(nad, 2);
            } else {
                EXPECT_EQ(nad, h.minuti[m].odpoved < 10 ? 1 : 0);
            }
            ++minutych;
        }
    }
    // Makes sure the checks on misses really ran; with a network that missed nothing, the loops
    // above would pass without testing anything.
    EXPECT_GT(minutych, 20);
}

// Builds a set of 25 lines with one of each oddity that info reports: a repeated picture with the
// same digit, repeated pictures with different digits, a line that does not decode, one that is
// too long, and an unfinished series.
TEST_F(PrikazyTest, InfoTellsWhatTheSetHolds) {
    std::vector<std::string> r(radky_.begin(), radky_.begin() + 25);
    r[12] = r[2];     // line 13 (a 2) shows the picture of line 3 (a 2)
    r[16] = r[5];     // line 17 (a 6) shows the picture of line 6 (a 5)
    r[20][40] = '?';  // line 21 does not decode at character 41
    r[22] += "00";    // line 23 is longer than 88 characters
    // Digits other than 0 and 1 are white, but another picture for training:
    // line 8 has the pixels of line 2 and another text, line 24 is line 8,
    // line 25 has its pixels and another text again.
    const std::size_t bila = r[1].find('0');
    r[7] = r[1];
    r[7][bila] = '2';
    r[23] = r[7];
    r[24] = r[7];
    r[24][bila] = '3';
    std::string t;
    for (const std::string& s : r) t += s + "\n";
    writeFile("sada.txt", t);
    const Vysledek v = cli({"info", "sada.txt"});
    // One bad line makes the code 2, yet the whole report is still printed.
    EXPECT_EQ(v.kod, 2);
    EXPECT_TRUE(obsahuje(v.out, "Řádků: 25\n")) << v.out;
    EXPECT_TRUE(obsahuje(v.out, "Úplných řad (0 až 9): 2, neúplná řada na konci: 5 řádků")) << v.out;
    EXPECT_TRUE(obsahuje(v.out, "řádek 21, znak 41: „?“ není platné celé číslo")) << v.out;
    EXPECT_TRUE(obsahuje(v.out, "delší než 88 znaků (zbytek se nečte): 1")) << v.out;
    EXPECT_TRUE(obsahuje(v.out, "řádky 3, 13 (číslice 2, 2)\n")) << v.out;
    EXPECT_TRUE(obsahuje(v.out, "řádky 6, 17 (číslice 5, 6: různé číslice!)")) << v.out;
    EXPECT_TRUE(obsahuje(v.out, "řádky 8, 24 (číslice 7, 3: různé číslice!)")) << v.out;
    EXPECT_TRUE(obsahuje(v.out, "Stejné obrázky (skupin): 3\n")) << v.out;
    EXPECT_TRUE(obsahuje(v.out, "0: 2  1: 3  2: 3  3: 3  4: 3  5: 2  6: 2  7: 2  8: 2  9: 2")) << v.out;
    const Vysledek dobra = cli({"info", k_vzory});
    EXPECT_EQ(dobra.kod, 0);
    EXPECT_TRUE(obsahuje(dobra.out, "Řádky, které nejdou dekódovat: žádné")) << dobra.out;
}

// Takes the real decoding as the reference and demands that the quick checks accept exactly the
// same lines. They must agree on every byte value, because a line that one accepts and the other
// refuses would make the commands disagree about a set.
TEST(RadekJdeDekodovat, AgreesWithTheDecodingOfAPresentation) {
    std::vector<std::string> radky = {"",
                                      std::string(87, '1'),
                                      std::string(88, '0'),
                                      std::string(89, '1'),
                                      std::string(88, '9') + "x",
                                      "1" + std::string(86, '0')};
    // Puts each of the 256 byte values at both ends of the line, on both sides of offsets 16 and
    // 80, and once in the middle. The filling is '0' or '1' by the parity of the position, so both
    // kinds of surroundings occur.
    for (int b = 0; b < 256; ++b)
        for (std::size_t k : {0u, 15u, 16u, 41u, 79u, 80u, 87u}) {
            std::string r(88, k % 2 ? '1' : '0');
            r[k] = static_cast<char>(b);
            radky.push_back(r);
        }
    for (const std::string& r : radky) {
        // Only EConvertError means that the line does not decode; any other exception leaves the
        // loop and fails the test.
        bool dekoduje = true;
        try {
            int hodnoty[88];
            hodnotyVzoru(r, hodnoty);
        } catch (const EConvertError&) {
            dekoduje = false;
        }
        EXPECT_EQ(radekJdeDekodovat(r), dekoduje) << r;
        // The check that packs the pixels, in both its builds.
        for (auto zkontroluj : {zkontrolujRadek, zkontrolujRadekProste}) {
            BityObrazku o;
            bool jenNulyAJednicky = false;
            ASSERT_EQ(zkontroluj(r, o, jenNulyAJednicky), dekoduje) << r;
            // The packed pixels and the flag are compared only for lines that decode; for a
            // refused line the test expects nothing of them.
            if (!dekoduje) continue;
            for (int k = 0; k < 88; ++k) EXPECT_EQ(cerny(o, k), r[static_cast<std::size_t>(k)] == '1') << r << " " << k;
            // The flag concerns just the first 88 characters; a longer line's tail must not
            // influence it.
            EXPECT_EQ(jenNulyAJednicky, r.substr(0, 88).find_first_not_of("01") == std::string::npos) << r;
        }
    }
}

// A set read a block at a time finds what the whole file in the trainer's
// list holds: the same lines that decode, bad lines and empty lines at the
// end, wherever the blocks cut the lines and their breaks.
TEST_F(PrikazyTest, ASetReadInBlocksHoldsWhatTheWholeFileHolds) {
    // Three bundled lines are the material for sets that mix CR, LF and CRLF, with empty lines
    // inside and at the end, a short line, long ones, a bad character, and files with no picture
    // at all.
    const std::string a = radky_[0], b = radky_[1], c = radky_[2];
    const std::string sady[] = {
        a + "\r\n" + b + "\r\n" + c + "\r\n",
        a + "\r" + b + "\n" + c,
        a + "\r\n\r\n" + b + "\r\r\n" + c + "\r\n\r\n\n\r",
        "\r\n" + a + "\n" + b + "x" + "\r\n" + b.substr(0, 40) + "\r\n" + c + "9" + std::string(300, '2') + "\r",
        a + "\r\n" + b.substr(0, 10) + "?" + b.substr(11) + "\n\n",
        "\n\n\n",
        "",
    };
    for (const std::string& text : sady) {
        writeFile("s.txt", text);
        // The whole-file reader is the reference. With false it returns sets with bad lines or no
        // lines too, together with their faults, so these can be compared as well.
        const Mnozina cela = nactiMnozinuSouboru("s.txt", false);
        // A block of 1 cuts at every place, also between the "\r" and "\n" of one break; 7 cuts
        // inside lines; 89 is one more than a picture's 88 characters, so the cut moves from line
        // to line; 2^18 = 262144 takes each of these sets in one piece.
        for (std::size_t blok : {std::size_t(1), std::size_t(7), std::size_t(89), std::size_t(1) << 18}) {
            SCOPED_TRACE(::testing::PrintToString(text.substr(0, 100)) + ", block " + std::to_string(blok));
            CteniMnoziny cteni("s.txt", blok);
            BityObrazku o;
            int dobrych = 0, delsich = 0;
            for (int i = 0; i < cela.radky.Count(); ++i) {
                const std::string_view r = cela.radky.LineView(i);
                // Counted before bad lines are skipped, so a long line that does not decode still
                // belongs to the total.
                delsich += r.size() > 88;
                if (!radekJdeDekodovat(r)) continue;
                ASSERT_TRUE(cteni.dalsi(o));
                // The block reader passes over bad lines but still counts them: its number is the
                // line's place in the file, not among the good ones.
                EXPECT_EQ(cteni.cislo(), i + 1);
                EXPECT_EQ(cteni.text(), r);
                for (int k = 0; k < 88; ++k) EXPECT_EQ(cerny(o, k), r[static_cast<std::size_t>(k)] == '1');
                ++dobrych;
            }
            // The description is compared only after the reader has reported the end, when it has
            // seen all lines, including bad or empty ones behind the last good picture.
            EXPECT_FALSE(cteni.dalsi(o));
            const PopisMnoziny& p = cteni.popis();
            EXPECT_EQ(p.radku, cela.radky.Count());
            EXPECT_EQ(p.radku, cela.radku);
            EXPECT_EQ(p.prazdnychNaKonci, cela.prazdnychNaKonci);
            EXPECT_EQ(p.chybnych, cela.chybnych);
            ASSERT_EQ(p.chybne.size(), cela.chybne.size());
            for (std::size_t i = 0; i < p.chybne.size(); ++i) {
                EXPECT_EQ(p.chybne[i].radek, cela.chybne[i].radek);
                EXPECT_EQ(p.chybne[i].znak, cela.chybne[i].znak);
                EXPECT_EQ(p.chybne[i].zprava, cela.chybne[i].zprava);
            }
            EXPECT_EQ(cteni.delsichRadku(), delsich);
            // Each line is either handed out or counted as bad, so none gets lost where two blocks
            // meet.
            EXPECT_EQ(dobrych + p.chybnych, p.radku);
        }
    }
}

// Only the first 100 faults are listed and the rest are summed up: 1000000 - 100 = 999900. Both
// info and train have to do this, so that a wrong file does not flood the screen.
TEST_F(PrikazyTest, AMillionBadLinesAreCountedNotAllListed) {
    std::string milion;
    for (int i = 0; i < 1000000; ++i) milion += "?\n";
    writeFile("prazdne.txt", milion);
    const Vysledek info = cli({"info", "prazdne.txt"});
    EXPECT_EQ(info.kod, 2);
    // A failure shows just the beginning of the output, to keep the test's own message short.
    EXPECT_TRUE(obsahuje(info.out, "Řádků: 1000000\n")) << info.out.substr(0, 300);
    EXPECT_TRUE(obsahuje(info.out, "Řádky, které nejdou dekódovat: 1000000\n"));
    EXPECT_TRUE(obsahuje(info.out, "  řádek 100, znak 1: „?“ není platné celé číslo\n"));
    EXPECT_FALSE(obsahuje(info.out, "řádek 101,"));
    EXPECT_TRUE(obsahuje(info.out, "… a dalších 999900\n"));
    const Vysledek train = cli({"train", "--rule", "whole", "prazdne.txt"});
    EXPECT_EQ(train.kod, 2);
    EXPECT_TRUE(obsahuje(train.err, "prazdne.txt: a dalších 999900 řádků, které nejdou dekódovat"))
        << train.err.substr(0, 300);
    // No set is usable, so training must stop before it creates an export under the default name.
    EXPECT_FALSE(std::filesystem::exists("Koeficienty.txt"));
}

}  // namespace
