// The recogniser core against the trainer's forward pass, its frame reader,
// and mcu-sim as a process on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "files/CteniVah.h"
#include "files/mnozina.h"
#include "firmware/rozpoznavac_vnitrek.h"
#include "network/NeuronovaSit.h"
#include "site.h"
#include "target/profily.h"
#include "tests/support/Firmware.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"
#include "training/trenovani.h"

namespace {

const std::string k_vzory = WB_SOURCE_DIR "/data/Vzory.txt";

// Comparing bit patterns is stricter than comparing floats: 0.0f and -0.0f are equal as floats but
// differ here. memcpy reads the bits without breaking the aliasing rules.
std::uint32_t bity(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// An output of exactly 0.5 counts as '1'. The characters keep the order of the outputs, so the
// result can be compared directly with the core's answer.
std::string odpovedSite(const NeuronovaSit& sit) {
    std::string s;
    for (float v : sit.vystup) s += v >= 0.5f ? '1' : '0';
    return s;
}

// The trainer's outputs for a picture of '0'/'1' characters.
NeuronovaSit spocitej(const NeuronovaSit& vahy, const std::string& obrazek) {
    // Works on a copy, since the callers share one record of weights between tests and the forward
    // pass writes its results into the record it is given.
    NeuronovaSit sit = vahy;
    // Any character but '1' counts as an unlit pixel. The picture must have at least k_neur_vstup
    // characters; what follows them is not read, so whole lines of the pattern file can be passed.
    for (int p = 0; p < k_neur_vstup; ++p) sit.vstup[p] = obrazek[p] == '1' ? 1.0f : 0.0f;
    vypocetSite(sit);
    return sit;
}

// The core's answer to the query byte.
std::string dotaz(std::uint16_t chyby = 0) {
    char text[ROZPOZNAVAC_DOTAZ_DELKA];
    // The returned length sets the end of the text, so nothing here depends on a terminating zero.
    const std::uint8_t n = rozpoznavac_dotaz(text, chyby);
    return std::string(text, n);
}

// Feeds bytes to a fresh frame reader; the answers it gave and those a host
// gives to the query byte (as mcu-sim does), concatenated.
std::string nakrm(const std::string& bajty) {
    // The reader starts fresh on each call, so a partial frame can't leak from one case into the
    // next. Within one call it keeps its state from byte to byte.
    Rozpoznavac r;
    rozpoznavac_zacni(&r);
    std::string odpovedi;
    for (char c : bajty) {
        char o[ROZPOZNAVAC_ODPOVEDI];
        // The query is answered before its byte goes on to the reader. The reader must still see
        // that byte, as it is what makes it drop a partial frame.
        if (c == ROZPOZNAVAC_DOTAZ) odpovedi += dotaz();
        // The cast turns a byte such as 0xff into 255 rather than -1 where char is signed. The
        // buffer is appended only when the reader reports an answer, since it is not initialised
        // before that.
        if (rozpoznavac_znak(&r, static_cast<unsigned char>(c), o)) odpovedi.append(o, sizeof o);
    }
    return odpovedi;
}

// The generator comes by reference, so successive calls give different pictures, while the fixed
// seeds in the tests make each run repeat the same ones.
std::string nahodnyObrazek(std::mt19937& g) {
    std::string s;
    for (int p = 0; p < k_neur_vstup; ++p) s += (g() & 1) ? '1' : '0';
    return s;
}

// The weights compiled into firmware_core (data/Koeficienty.txt).
class VestavenyFirmware : public ::testing::Test {
protected:
    // Runs once per suite, not per test. McuSim inherits it, so the weights are loaded again for
    // that suite after this one has deleted them; the tests must treat the record as read-only.
    static void SetUpTestSuite() {
        vahy_ = new NeuronovaSit;
        pouzijVahy(nactiVahy(WB_KOEFICIENTY), *vahy_);
    }
    static void TearDownTestSuite() { delete vahy_; }
    static NeuronovaSit* vahy_;
};
NeuronovaSit* VestavenyFirmware::vahy_ = nullptr;

// Feeds the same inputs to both implementations and compares every hidden and output value by its
// bits, so that even a different order of additions that changes the last bit would show.
TEST_F(VestavenyFirmware, ForwardPassEqualsTrainerBitForBit) {
    std::vector<std::vector<float>> vstupy;
    for (const std::string& v : wbtest::readLines(k_vzory)) {
        std::vector<float> x;
        // The first 88 characters of a line are its pixels; substr leaves out whatever may follow
        // them.
        for (char c : v.substr(0, 88)) x.push_back(c == '1' ? 1.0f : 0.0f);
        vstupy.push_back(x);
    }
    // Stops here if the pattern file is missing or cut short, as the random inputs alone would
    // otherwise let the test pass.
    ASSERT_EQ(vstupy.size(), 100u);
    std::mt19937 g(7);
    std::uniform_real_distribution<float> realne(-1.0f, 2.0f);
    for (int i = 0; i < 2000; ++i) {
        std::vector<float> x;
        // Inputs 0 to 1499 are random zeros and ones like real pixels. The last 500 are real
        // numbers from -1 up to 2, which exercise the arithmetic with values that no picture
        // contains.
        for (int p = 0; p < 88; ++p) x.push_back(i < 1500 ? static_cast<float>(g() & 1) : realne(g));
        vstupy.push_back(x);
    }

    int mezilehlych = 0;
    for (std::size_t n = 0; n < vstupy.size(); ++n) {
        NeuronovaSit sit = *vahy_;
        std::copy(vstupy[n].begin(), vstupy[n].end(), sit.vstup);
        vypocetSite(sit);
        float skryt[14], vystup[10];
        rozpoznavac_vypocet(vstupy[n].data(), skryt, vystup);
        for (int h = 0; h < 14; ++h)
            ASSERT_EQ(bity(skryt[h]), bity(sit.skrytVystup[h])) << "input " << n << " hidden " << h;
        for (int o = 0; o < 10; ++o) {
            ASSERT_EQ(bity(vystup[o]), bity(sit.vystup[o])) << "input " << n << " output " << o;
            // Counts the outputs strictly between 0 and 1. With 2100 inputs of ten outputs there
            // are 21000 candidates, of which more than 100 must qualify.
            if (vystup[o] > 0.0f && vystup[o] < 1.0f) ++mezilehlych;
        }
    }
    // Weights that clip everything to 0 or 1 would prove little.
    EXPECT_GT(mezilehlych, 100);
}

TEST_F(VestavenyFirmware, AnswersTheTrainersThresholdedOutputs) {
    int spravne = 0;
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    for (std::size_t i = 0; i < vzory.size(); ++i) {
        const NeuronovaSit sit = spocitej(*vahy_, vzory[i]);
        // The line goes in whole, and the comparison also demands exactly one answer of ten
        // characters from it.
        EXPECT_EQ(nakrm(vzory[i]), odpovedSite(sit)) << "line " << i;
        std::string cil(10, '0');
        cil[9 - i % 10] = '1';
        spravne += odpovedSite(sit) == cil;
    }
    // The bundled export is a trained network, not just any weights.
    EXPECT_GE(spravne, 80);
}

// Each case gives a byte stream and the exact concatenation of answers it must produce, so a
// missing, extra or early answer fails as well as a wrong one.
TEST_F(VestavenyFirmware, FrameReader) {
    std::mt19937 g(11);
    const std::string a = nahodnyObrazek(g), b = nahodnyObrazek(g);
    const std::string oa = odpovedSite(spocitej(*vahy_, a)), ob = odpovedSite(spocitej(*vahy_, b));
    std::string sum;  // a with junk before, inside and after every pixel
    // The explicit length 7 is needed because the junk contains a zero byte, at which a plain C
    // string would end. The '2' checks that a digit next to '0' and '1' isn't taken for a pixel.
    for (char c : a) sum += std::string("\r\n 2a\0\xff", 7) + c;
    struct Pripad {
        const char* nazev;
        std::string bajty;
        std::string odpovedi;
    } pripady[] = {
        {"one frame", a, oa},
        {"one pixel short", a.substr(0, 87), ""},
        {"two frames back to back", a + b, oa + ob},
        {"junk everywhere is ignored", sum + "\r\n", oa},
        {"a partial frame carries into the next bytes", a.substr(0, 40) + a.substr(40) + b.substr(0, 87), oa},
        {"only junk", std::string(500, 'x') + "23456789", ""},
        {"a query drops a partial frame", a.substr(0, 40) + "?" + b, dotaz() + ob},
    };
    // In the case that carries a partial frame, 40 + 48 pixels complete the first picture and the
    // 87 that follow stay pending. In the query case the 40 pixels must go: if they stayed, the
    // answer would come after 48 pixels of b and describe a mixture of both pictures.
    for (const Pripad& p : pripady) EXPECT_EQ(nakrm(p.bajty), p.odpovedi) << p.nazev;
}

TEST_F(VestavenyFirmware, AnswerComesWithThe88thPixelAndStartOverDropsAPartialFrame) {
    Rozpoznavac r;
    rozpoznavac_zacni(&r);
    // The 'x' marks show whether the reader touches the buffer before a frame is complete: after
    // 87 pixels all ten must still be there.
    char o[10] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    const std::string cerny(88, '1');
    for (int i = 0; i < 87; ++i) ASSERT_EQ(rozpoznavac_znak(&r, '1', o), 0) << i;
    EXPECT_EQ(std::string(o, 10), std::string(10, 'x'));
    ASSERT_EQ(rozpoznavac_znak(&r, '1', o), 1);
    EXPECT_EQ(std::string(o, 10), odpovedSite(spocitej(*vahy_, cerny)));

    // Leaves 50 black pixels pending for the restart to drop. Without the restart there would
    // still be one answer, after 38 white pixels, so the count below is not enough and the answer
    // itself is compared too.
    for (int i = 0; i < 50; ++i) rozpoznavac_znak(&r, '1', o);
    rozpoznavac_zacni(&r);
    const std::string bily(88, '0');
    int odpovedi = 0;
    for (char c : bily) odpovedi += rozpoznavac_znak(&r, static_cast<unsigned char>(c), o);
    EXPECT_EQ(odpovedi, 1);
    EXPECT_EQ(std::string(o, 10), odpovedSite(spocitej(*vahy_, bily)));
}

// An export freshly written from a trained network, and the core compiled
// with cc from it and from each profile header made of it.
class CerstvyExport : public ::testing::Test {
protected:
    // The steps depend on each other: the export needs both the folder and the trained weights.
    // Training once for the whole suite keeps the cost down, and the tests share the results
    // without changing them.
    static void SetUpTestSuite() {
        slozka_ = new wbtest::TempDir("firmware_test");
        sit_ = new NeuronovaSit;
        test_mcu::natrenuj(*sit_, 30);
        koeficienty_ = new std::string(test_mcu::exportuj(*sit_, slozka_->path()));
    }
    static void TearDownTestSuite() {
        delete koeficienty_;
        delete sit_;
        delete slozka_;
    }

    // The header of a profile made from the export as read back.
    static std::string hlavicka(Profil p) {
        // The profile's name is part of the file name, so headers of different profiles can exist
        // side by side while one test builds from several of them.
        const std::string cesta = *slozka_ / (std::string("koeficienty_") + nazevProfilu(p) + ".h");
        // EXPECT is used rather than ASSERT because a fatal assertion returns without a value,
        // which a function returning a string can't do.
        EXPECT_TRUE(wbtest::writeFile(cesta, hlavickaProfilu(p, nactiVahy(*koeficienty_)).text));
        return cesta;
    }

    // Runs the probe built from `koeficienty` with the given extra flags over
    // the pictures; one output line per picture.
    static std::vector<std::string> sonda(const std::string& koeficienty, const std::vector<std::string>& obrazky,
                                          const std::vector<std::string>& navic) {
        // The counter gives each build its own program file, so a later build does not overwrite
        // an earlier one. The picture file, in contrast, is rewritten on each call.
        static int cislo = 0;
        const std::string program = *slozka_ / ("sonda" + std::to_string(++cislo));
        // The compiler's message is empty on success; comparing it with "" puts the full error
        // text into the test report.
        const std::string chyba =
            wbtest::compileFirmware(koeficienty, WB_SOURCE_DIR "/tests/firmware/sonda.c", program, navic);
        EXPECT_EQ(chyba, "");
        const std::string vstup = *slozka_ / "obrazky.txt";
        {
            // The stream lives in its own block so that it is flushed and closed before the probe
            // opens the file.
            std::ofstream out(vstup);
            for (const std::string& o : obrazky) out << o << '\n';
        }
        // A shell is needed only for the redirection of standard input.
        const wbtest::RunResult r = wbtest::run({"sh", "-c", program + " < " + vstup});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> radky;
        std::istringstream in(r.out);
        for (std::string r; std::getline(in, r);) radky.push_back(r);
        return radky;
    }

    // Real patterns, random noise and the two extremes, all black and all white. The seed is fixed
    // and the generator local, so each call returns the same list, and picture numbers in failure
    // messages stay valid between runs.
    static std::vector<std::string> obrazky() {
        std::vector<std::string> o = wbtest::readLines(k_vzory);
        std::mt19937 g(3);
        for (int i = 0; i < 400; ++i) o.push_back(nahodnyObrazek(g));
        o.push_back(std::string(88, '1'));
        o.push_back(std::string(88, '0'));
        return o;
    }

    // What the trainer's forward pass gives, as the float probe prints it.
    static std::string radekTreneru(const std::string& obrazek) {
        // Builds the text in the order hidden values, outputs, answer. Each value takes eight hex
        // digits and a space, so 1.0f becomes "3f800000 ", and a line has 24 * 9 + 10 = 226
        // characters.
        const NeuronovaSit sit = spocitej(*sit_, obrazek);
        std::ostringstream ocekavano;
        char hex[16];
        for (float v : sit.skrytVystup) {
            std::snprintf(hex, sizeof hex, "%08x ", bity(v));
            ocekavano << hex;
        }
        for (float v : sit.vystup) {
            std::snprintf(hex, sizeof hex, "%08x ", bity(v));
            ocekavano << hex;
        }
        ocekavano << odpovedSite(sit);
        return ocekavano.str();
    }

    // One folder, network and export for the whole suite. spocitej copies the network before
    // computing, which is why the tests can share it.
    static wbtest::TempDir* slozka_;
    static NeuronovaSit* sit_;
    static std::string* koeficienty_;
};
wbtest::TempDir* CerstvyExport::slozka_ = nullptr;
NeuronovaSit* CerstvyExport::sit_ = nullptr;
std::string* CerstvyExport::koeficienty_ = nullptr;

// Each build answers the query with its profile and the checksum the host
// computes for that profile: a plain export sums its arrays itself, a header
// brings the sum; the checksum follows the weights.
TEST_F(CerstvyExport, EachBuildAnswersTheQueryWithTheHostsChecksum) {
    const VahyExportu vahy = nactiVahy(*koeficienty_);
    const auto ocekavano = [&](Profil p) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", hlavickaProfilu(p, vahy).kontrola);
        return "?" + std::string(nazevProfilu(p)) + " " + hex + " 12ab";
    };
    struct Pripad {
        std::string koeficienty;
        std::vector<std::string> navic;
        std::string odpoved;
    } pripady[] = {
        {*koeficienty_, {}, ocekavano(Profil::Float)},
        {*koeficienty_, {"-DFIRMWARE_FLOAT_ONLY"}, ocekavano(Profil::Avr)},
        {hlavicka(Profil::Float), {}, ocekavano(Profil::Float)},
        {hlavicka(Profil::Avr), {}, ocekavano(Profil::Avr)},
        {hlavicka(Profil::Int8), {"-DSONDA_INT8"}, ocekavano(Profil::Int8)},
    };
    for (const Pripad& p : pripady) {
        const std::vector<std::string> radky = sonda(p.koeficienty, {"?", "?-"}, p.navic);
        ASSERT_EQ(radky.size(), 2u) << p.koeficienty;
        EXPECT_EQ(radky[0], p.odpoved) << p.koeficienty;
        // A caller that cannot count line errors says so.
        EXPECT_EQ(radky[1], p.odpoved.substr(0, p.odpoved.size() - 4) + "----") << p.koeficienty;
    }
    EXPECT_NE(ocekavano(Profil::Int8), ocekavano(Profil::Float));
    // The float profiles hold every bit of a weight, int8 what survives its rounding.
    VahyExportu ulp = vahy, vic = vahy;
    ulp.wVyst[13][9] = std::nextafter(ulp.wVyst[13][9], 1e9f);
    vic.wSkryt[87][13] += 0.5f;
    EXPECT_NE(hlavickaProfilu(Profil::Float, ulp).kontrola, hlavickaProfilu(Profil::Float, vahy).kontrola);
    EXPECT_NE(hlavickaProfilu(Profil::Int8, vic).kontrola, hlavickaProfilu(Profil::Int8, vahy).kontrola);
}

// The export itself and the float and avr profiles (the avr one built for
// the host reads its flash arrays as plain memory) equal the trainer.
TEST_F(CerstvyExport, CompiledCoreEqualsTrainerBitForBit) {
    const std::vector<std::string> o = obrazky();
    for (const std::string& koeficienty : {*koeficienty_, hlavicka(Profil::Float), hlavicka(Profil::Avr)}) {
        const std::vector<std::string> radky = sonda(koeficienty, o, {});
        // Checked before the loop, which indexes both lists by the same number.
        ASSERT_EQ(radky.size(), o.size()) << koeficienty;
        for (std::size_t n = 0; n < o.size(); ++n)
            ASSERT_EQ(radky[n], radekTreneru(o[n])) << koeficienty << ", picture " << n << ": " << o[n];
    }
}

TEST_F(CerstvyExport, FloatOnlyBuildStaysCloseToTheTrainer) {
    const std::vector<std::string> o = obrazky();
    // Builds without double arithmetic may round differently from the trainer, so this test allows
    // a tolerance where the one above demands equal bits.
    for (const std::string& koeficienty : {*koeficienty_, hlavicka(Profil::Avr)}) {
        const std::vector<std::string> radky = sonda(koeficienty, o, {"-DFIRMWARE_FLOAT_ONLY"});
        ASSERT_EQ(radky.size(), o.size());
        for (std::size_t n = 0; n < o.size(); ++n) {
            const NeuronovaSit sit = spocitej(*sit_, o[n]);
            std::istringstream in(radky[n]);
            // Values 0 to 13 are the hidden layer and 14 to 23 the outputs, so value 14 is
            // compared with output 0.
            for (int i = 0; i < 24; ++i) {
                std::string h;
                in >> h;
                // The reverse of bity: the hex digits are read as an integer and copied bit by bit
                // into a float, so printing loses no precision.
                const std::uint32_t b = static_cast<std::uint32_t>(std::stoul(h, nullptr, 16));
                float v;
                std::memcpy(&v, &b, sizeof v);
                const float cil = i < 14 ? sit.skrytVystup[i] : sit.vystup[i - 14];
                ASSERT_NEAR(v, cil, 1e-5f) << "picture " << n << " value " << i;
                // Away from the threshold the answers must agree.
                if (i >= 14 && std::fabs(cil - 0.5f) > 1e-4f) {
                    EXPECT_EQ(v >= 0.5f, cil >= 0.5f) << "picture " << n << " output " << i - 14;
                }
            }
        }
    }
}

// The int8 and int16 cores compute what the host's integer networks compute,
// to the last integer, and compile without a floating-point register; and the
// host's tables compute what their definition says.
TEST_F(CerstvyExport, IntegerCoresEqualTheHostsIntegerNetworks) {
    std::vector<std::string> navic = {"-DSONDA_INT8"};
#if defined(__x86_64__) || defined(__aarch64__)
    // Keeps the compiler to the general registers, so floating-point code can't slip into the
    // integer cores unnoticed. Other processors build without the flag.
    navic.push_back("-mgeneral-regs-only");
#endif
    const std::vector<std::string> o = obrazky();
    // Both integer networks come from the same trained weights as the headers, so any difference
    // below lies in the computation or in the header.
    const SitInt8 q8 = kvantujInt8(vahySite(*sit_));
    const SitInt16 q16 = kvantujInt16(vahySite(*sit_));
    for (Profil p : {Profil::Int8, Profil::Int16}) {
        const std::vector<std::string> radky = sonda(hlavicka(p), o, navic);
        ASSERT_EQ(radky.size(), o.size());
        for (std::size_t n = 0; n < o.size(); ++n) {
            bool pixely[88];
            for (int k = 0; k < 88; ++k) pixely[k] = o[n][k] == '1';
            // r is the host's regular computation and d the one straight from the definition. Both
            // must match, and r must match the probe, so all three agree.
            const VysledekCely r = p == Profil::Int8 ? vypocetInt8(q8, pixely) : vypocetInt16(q16, pixely);
            const VysledekCely d = p == Profil::Int8 ? vypocetZDefinice(q8, pixely) : vypocetZDefinice(q16, pixely);
            std::ostringstream ocekavano, definice;
            // The cast is needed because a stream prints a uint8_t as a character: 65 would come
            // out as 'A'.
            for (std::uint8_t y : r.skryt) ocekavano << unsigned(y) << ' ';
            for (std::int32_t v : r.vystup) ocekavano << v << ' ';
            // Takes exactly ten characters by length, so the array needs no terminating zero.
            ocekavano << std::string(r.odpoved, 10);
            for (std::uint8_t y : d.skryt) definice << unsigned(y) << ' ';
            for (std::int32_t v : d.vystup) definice << v << ' ';
            definice << std::string(d.odpoved, 10);
            ASSERT_EQ(radky[n], ocekavano.str()) << nazevProfilu(p) << " picture " << n << ": " << o[n];
            ASSERT_EQ(definice.str(), ocekavano.str()) << nazevProfilu(p) << " picture " << n << ": " << o[n];
        }
    }
}

// Every build defines every call of rozpoznavac.h (a missing one fails the
// link): a picture in memory gets the frame's answer, the host's answer for
// the build's profile, the digit it names, and the profile's name, as a
// string and, where the profile header is named, as a macro.
TEST_F(CerstvyExport, ThePictureCallsAnswerAsTheHostUnderEveryBuild) {
    const std::vector<std::string> o = obrazky();
    const VahyExportu vahy = nactiVahy(*koeficienty_);
    struct Pripad {
        const char* nazev;
        std::string koeficienty;
        std::vector<std::string> navic;
        Profil hostitel;
        const char* profil;
        bool makro;
    } pripady[] = {
        {"export", *koeficienty_, {}, Profil::Float, "float", false},
        {"export float only", *koeficienty_, {"-DFIRMWARE_FLOAT_ONLY"}, Profil::Avr, "avr", false},
        {"float", hlavicka(Profil::Float), {}, Profil::Float, "float", true},
        // Built for the host, the avr profile sums in double as float does.
        {"avr", hlavicka(Profil::Avr), {}, Profil::Float, "avr", true},
        {"int8", hlavicka(Profil::Int8), {}, Profil::Int8, "int8", true},
        {"int16", hlavicka(Profil::Int16), {}, Profil::Int16, "int16", true},
    };
    const auto cislice = [](const std::string& odpoved) {
        int c = -1;
        for (int i = 0; i < 10; ++i)
            if (odpoved[static_cast<std::size_t>(i)] == '1') c = c < 0 ? 9 - i : -2;
        return c < 0 ? -1 : c;
    };
    int jednoznacnych = 0, nejednoznacnych = 0;
    for (const Pripad& p : pripady) {
        SCOPED_TRACE(p.nazev);
        std::vector<std::string> navic = p.navic;
        if (p.makro) navic.push_back("-DROZPOZNAVAC_VAHY=\"" + p.koeficienty + "\"");
        static int cislo = 0;
        const std::string program = *slozka_ / ("obrazek" + std::to_string(++cislo));
        ASSERT_EQ(wbtest::compileFirmware(p.koeficienty, WB_SOURCE_DIR "/tests/firmware/obrazek.c", program, navic),
                  "");
        const std::string vstup = *slozka_ / "obrazky.txt";
        {
            std::ofstream out(vstup);
            for (const std::string& x : o) out << x << '\n';
        }
        const wbtest::RunResult r = wbtest::run({"sh", "-c", program + " < " + vstup});
        ASSERT_EQ(r.status, 0) << r.err;
        const VypocetProfilu host(p.hostitel, vahy);
        std::istringstream in(r.out);
        for (std::size_t n = 0; n < o.size(); ++n) {
            std::string odpoved, ramec, profil, makro;
            int c = 99;
            ASSERT_TRUE(in >> odpoved >> c >> ramec >> profil >> makro) << "picture " << n;
            bool pixely[88];
            for (int k = 0; k < 88; ++k) pixely[k] = o[n][static_cast<std::size_t>(k)] == '1';
            const std::string ocekavana = host.odpoved(pixely);
            // Float sums in the core's order may differ from the host's in the last bit.
            if (p.hostitel != Profil::Avr) {
                ASSERT_EQ(odpoved, ocekavana) << "picture " << n << ": " << o[n];
            }
            ASSERT_EQ(odpoved, ramec) << "picture " << n << ": " << o[n];
            ASSERT_EQ(c, cislice(odpoved)) << odpoved;
            (c >= 0 ? jednoznacnych : nejednoznacnych) += 1;
            ASSERT_EQ(profil, p.profil);
            ASSERT_EQ(makro, p.makro ? p.profil : "-");
        }
    }
    // Both kinds of answer were met, so both ways out of the digit were taken.
    EXPECT_GT(jednoznacnych, 0);
    EXPECT_GT(nejednoznacnych, 0);
}

// mcu-sim as built by CMake from data/Koeficienty.txt.
class McuSim : public VestavenyFirmware {
protected:
    // The first line the program prints is the path of its terminal, which is opened here as the
    // host's end. If an assertion fails, the test body is skipped but TearDown still runs, hence
    // its check of fd_.
    void SetUp() override {
        ASSERT_TRUE(sim_.start({WB_MCU_SIM, "-r", "300"}));
        // rfind with position 0 tests for a prefix: it returns 0 when the line starts with "/dev/"
        // and npos otherwise.
        ASSERT_EQ(sim_.firstLine().rfind("/dev/", 0), 0u) << sim_.firstLine();
        fd_ = wbtest::openTerminal(sim_.firstLine());
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0) close(fd_);
    }
    wbtest::Process sim_;
    int fd_ = -1;
};

TEST_F(McuSim, AnswersEveryFrameEvenWhenSplitAcrossWrites) {
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    // Each frame goes out in pieces of 30, 29 and 29 pixels, with a line end between the first two
    // that must not count.
    for (std::size_t i = 0; i < 10; ++i) {
        const std::string frame = vzory[i].substr(0, 88);
        ASSERT_TRUE(wbtest::writeAll(fd_, frame.substr(0, 30)));
        // The wait of 40 ms must stay well below the 300 ms given with -r, or the pause itself
        // would make the simulator drop the first 30 pixels.
        EXPECT_EQ(wbtest::readFor(fd_, 1, 40), "") << "answer before the frame was complete";
        ASSERT_TRUE(wbtest::writeAll(fd_, "\r\n" + frame.substr(30, 29)));
        ASSERT_TRUE(wbtest::writeAll(fd_, frame.substr(59)));
        EXPECT_EQ(wbtest::readFor(fd_, 10, 2000), odpovedSite(spocitej(*vahy_, frame))) << "line " << i;
    }
    EXPECT_EQ(wbtest::readFor(fd_, 1, 50), "") << "nothing beyond ten bytes per frame";
    EXPECT_EQ(sim_.stop(SIGTERM), 0);
}

TEST_F(McuSim, SurvivesAnyBytesAndAnswersAsTheCore) {
    std::mt19937 g(5);
    std::string smeti;
    for (int i = 0; i < 60000; ++i) {
        const unsigned v = g() % 8;
        // Values 0 to 2 of v give a random byte and 3 to 7 a pixel, so about five bytes in eight
        // are pixels. The random bytes include control characters such as 0x03, which a terminal
        // in line mode would act on instead of passing through.
        smeti += v < 3 ? static_cast<char>(g() & 0xff) : static_cast<char>('0' + (v & 1));
    }
    // The expected text comes from the core run in this process over the same bytes, including its
    // answers to any query bytes among the junk.
    const std::string ocekavano = nakrm(smeti);
    ASSERT_GT(ocekavano.size(), 1000u);
    std::string prijato;
    // Writing and reading take turns so that answers don't pile up in the terminal's limited
    // buffer. Each read asks for no more than what is still missing.
    for (std::size_t i = 0; i < smeti.size(); i += 1000) {
        ASSERT_TRUE(wbtest::writeAll(fd_, smeti.substr(i, 1000)));
        prijato += wbtest::readFor(fd_, ocekavano.size() - prijato.size(), 1);
    }
    prijato += wbtest::readFor(fd_, ocekavano.size() - prijato.size(), 3000);
    EXPECT_EQ(prijato, ocekavano);
    // A result of -1 means that the process has not ended yet; stop then checks that it still
    // reacts to the signal.
    EXPECT_EQ(sim_.wait(0), -1) << "mcu-sim ended";
    EXPECT_EQ(sim_.stop(SIGTERM), 0);
}

TEST_F(McuSim, AnswersTheQueryWithTheBundledExportsChecksum) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", hlavickaProfilu(Profil::Float, nactiVahy(WB_KOEFICIENTY)).kontrola);
    const std::string odpoved = "?float " + std::string(hex) + " 0000\n";
    // The 40 black pixels before the query must be forgotten. If they stayed, the next frame would
    // be answered after 48 of its white pixels, for a mixed picture.
    ASSERT_TRUE(wbtest::writeAll(fd_, std::string(40, '1') + "?"));
    // Asks for one byte more than expected so that a surplus byte would show. The price is that a
    // correct run waits out the full second.
    EXPECT_EQ(wbtest::readFor(fd_, odpoved.size() + 1, 1000), odpoved);
    const std::string frame(88, '0');
    ASSERT_TRUE(wbtest::writeAll(fd_, frame));
    EXPECT_EQ(wbtest::readFor(fd_, 11, 1000), odpovedSite(spocitej(*vahy_, frame)))
        << "the query dropped the 40 pixels";
}

TEST_F(McuSim, DropsAFrameLeftUnfinished) {
    const std::string frame(88, '1');
    ASSERT_TRUE(wbtest::writeAll(fd_, std::string(30, '0')));
    // Not a hand-over: the pause past the 300 ms given with -r is what is tested.
    usleep(600 * 1000);
    // Had the 30 white pixels been kept, the answer would come after 58 black ones and describe a
    // mixed picture. The last read checks that no second answer follows.
    ASSERT_TRUE(wbtest::writeAll(fd_, frame));
    EXPECT_EQ(wbtest::readFor(fd_, 10, 1500), odpovedSite(spocitej(*vahy_, frame)));
    EXPECT_EQ(wbtest::readFor(fd_, 1, 100), "");
}

// A client that floods the query, reads nothing and leaves: the answers it
// left in the terminal and the queries mcu-sim had not read yet go with it;
// the next client gets the answer to its own query only.
TEST_F(McuSim, LeavesNoAnswerOfALeavingClientForTheNext) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", hlavickaProfilu(Profil::Float, nactiVahy(WB_KOEFICIENTY)).kontrola);
    const std::string odpoved = "?float " + std::string(hex) + " 0000\n";
    // As many as the terminal takes: mcu-sim reads only as fast as its
    // answers are taken, so the rest of the flood waits in the terminal.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    const std::string zaplava(1000, '?');
    std::size_t odeslano = 0;
    for (int i = 0; i < 200; ++i) {
        const ssize_t n = write(fd_, zaplava.data(), zaplava.size());
        if (n <= 0) break;
        odeslano += static_cast<std::size_t>(n);
    }
    ASSERT_GT(odeslano / odpoved.size(), 100u) << "a flood of fewer answers than the terminal holds";
    close(fd_);
    // Not a hand-over: mcu-sim sees the client gone at its next wait.
    usleep(200 * 1000);
    fd_ = wbtest::openTerminal(sim_.firstLine());
    ASSERT_GE(fd_, 0);
    ASSERT_TRUE(wbtest::writeAll(fd_, "?"));
    EXPECT_EQ(wbtest::readFor(fd_, 100, 500), odpoved);
    const std::string frame(88, '1');
    ASSERT_TRUE(wbtest::writeAll(fd_, frame));
    EXPECT_EQ(wbtest::readFor(fd_, 11, 1000), odpovedSite(spocitej(*vahy_, frame)));
}

TEST_F(McuSim, EndsCleanlyOnSignal) {
    // Each signal ends its process, so each one gets a process of its own; the one from the
    // fixture is kept for the case in the middle of a frame.
    for (int signal : {SIGTERM, SIGINT}) {
        wbtest::Process sim;
        ASSERT_TRUE(sim.start({WB_MCU_SIM}));
        EXPECT_EQ(sim.stop(signal), 0) << strsignal(signal);
    }
    ASSERT_TRUE(wbtest::writeAll(fd_, std::string(40, '1')));  // mid-frame makes no difference
    EXPECT_EQ(sim_.stop(SIGTERM), 0);
}

TEST(McuSimZarizeni, ServesAGivenDeviceAndEndsWhenItHangsUp) {
    wbtest::Pty pty;  // its master is close-on-exec: mcu-sim must not hold it open
    ASSERT_TRUE(pty.ok());
    wbtest::Process sim;
    // With a device given, the program uses it instead of making a terminal, and its first line
    // repeats that path.
    ASSERT_TRUE(sim.start({WB_MCU_SIM, pty.slave()}));
    EXPECT_EQ(sim.firstLine(), pty.slave());
    ASSERT_TRUE(pty.writeAll(std::string(88, '0')));
    NeuronovaSit vahy;
    pouzijVahy(nactiVahy(WB_KOEFICIENTY), vahy);
    EXPECT_EQ(pty.readExact(10, 2000), odpovedSite(spocitej(vahy, std::string(88, '0'))));
    pty.hangUp();
    // A hang-up ends the program with status 1, unlike a signal, after which the status is 0.
    EXPECT_EQ(sim.wait(5000), 1);
}

TEST(McuSimPrikaz, RejectsBadArguments) {
    // Naming the type of the first element lets the compiler deduce the list's type for the rest.
    // " 5", "+5" and "-0" are forms that strtol would accept, and the long number exceeds 64 bits.
    for (const std::vector<std::string>& argv : {std::vector<std::string>{WB_MCU_SIM, "-r", "abc"},
                                                 {WB_MCU_SIM, "-r", ""},
                                                 {WB_MCU_SIM, "-r", " 5"},
                                                 {WB_MCU_SIM, "-r", "+5"},
                                                 {WB_MCU_SIM, "-r", "-0"},
                                                 {WB_MCU_SIM, "-r", "99999999999999999999"},
                                                 {WB_MCU_SIM, "-x"},
                                                 {WB_MCU_SIM, "/dev/null", "/dev/null"}}) {
        EXPECT_EQ(wbtest::run(argv).status, 2) << argv[1] << " " << (argv.size() > 2 ? argv[2] : "");
    }
    // Well-formed arguments with a device that can't be opened give 1, so a caller can tell this
    // from wrong usage, which gives 2.
    EXPECT_EQ(wbtest::run({WB_MCU_SIM, "/nonexistent/tty"}).status, 1);
}

}  // namespace
