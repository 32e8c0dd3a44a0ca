// End to end: an export trained by nettrain-cli, its profile headers from
// `export`, the firmware built from each with avr-gcc (float: the host core
// as mcu-sim), run on mcu-avr, and `verify` over the pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "site.h"
#include "tests/support/Firmware.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

const std::string k_vzory = WB_SOURCE_DIR "/data/Vzory.txt";

// A command's status and its whole output, stderr merged in the order written.
wbtest::RunResult spust(const std::vector<std::string>& argv) {
    wbtest::RunOptions o;
    o.mergeErr = true;
    return wbtest::run(argv, o);
}

std::vector<std::string> slova(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> v;
    for (std::string s; in >> s;) v.push_back(s);
    return v;
}

class CliAvr : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        slozka_ = new wbtest::TempDir("cli_avr_test");
        // Two exports: A well trained, B barely.
        const wbtest::RunResult vystupA = spust({WB_NETTRAIN_CLI, "train", "--seed", "1700000000", "--max-epochs",
                                                 "300", "--target", "0", "-q", "-o", a(), k_vzory});
        ASSERT_EQ(vystupA.status, 1) << vystupA.out;  // target 0 is never reached; the export is written
        ASSERT_EQ(spust({WB_NETTRAIN_CLI, "train", "--seed", "1700000999", "--max-epochs", "5", "--target", "0", "-q",
                         "-o", b(), k_vzory})
                      .status,
                  1);
        for (const char* profil : {"avr", "int8", "int16"})
            for (const std::string& k : {a(), b()}) ASSERT_EQ(firmware(k, profil), "") << profil;
    }
    static void TearDownTestSuite() { delete slozka_; }

    static std::string a() { return *slozka_ / "A.txt"; }
    static std::string b() { return *slozka_ / "B.txt"; }
    static std::string elf(const std::string& koeficienty, const std::string& profil) {
        return koeficienty + "." + profil + ".elf";
    }

    // nettrain-cli export, then avr-gcc; "" or what failed.
    static std::string firmware(const std::string& koeficienty, const std::string& profil,
                                const std::string& baud = "") {
        const std::string hlavicka = koeficienty + "." + profil + ".h";
        wbtest::RunResult r = spust({WB_NETTRAIN_CLI, "export", "--profile", profil, koeficienty, "-o", hlavicka});
        // 1: a profile answers otherwise than float on the check set; the
        // header is written all the same, and the chip must compute it too.
        if (r.status != 0 && r.status != 1) return "export: " + r.out;
        std::vector<std::string> argv = {WB_AVR_GCC};
        for (const std::string& s : slova(WB_AVR_PRIZNAKY)) argv.push_back(s);
        if (!baud.empty()) argv.push_back("-DBAUD=" + baud + "UL");
        argv.insert(argv.end(), {"-DKOEFICIENTY=\"" + hlavicka + "\"", "-I" WB_SOURCE_DIR "/firmware",
                                 WB_SOURCE_DIR "/firmware/atmega328p.c", WB_SOURCE_DIR "/firmware/rozpoznavac.c", "-o",
                                 elf(koeficienty + baud, profil)});
        r = spust(argv);
        return r.status == 0 ? "" : "avr-gcc: " + r.out;
    }

    static wbtest::RunResult overeni(const std::string& port, const std::string& profil, const std::string& vahy,
                                     const std::string& sada) {
        return spust({WB_NETTRAIN_CLI, "verify", "--port", port, "--profile", profil, vahy, sada});
    }

    static wbtest::TempDir* slozka_;
};
wbtest::TempDir* CliAvr::slozka_ = nullptr;

TEST_F(CliAvr, ExportPrintsTheBytesOfEveryProfile) {
    const wbtest::RunResult r = spust({WB_NETTRAIN_CLI, "export", "--profile", "int8", a(), "-o", *slozka_ / "x.h"});
    const std::string& text = r.out;
    EXPECT_EQ(r.status, 0) << text;
    for (const char* radek :
         {"  float                      5 584        0  (na AVR 5 584 v RAM)",
          "  avr                        5 584        0\n", "  int8                       1 542        0  ← zapsán",
          "  int16                      3 064        0\n", "  int8*    int16      avr\n",
          "\n  handwritten-100-series.txt (1 000)  ", "\n  náhodné obrázky (10 000)  "})
        EXPECT_NE(text.find(radek), std::string::npos) << radek << "\n" << text;
    EXPECT_NE(wbtest::readFile(*slozka_ / "x.h").find("#define ROZPOZNAVAC_PROFIL_INT8 1"), std::string::npos);

    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{WB_NETTRAIN_CLI, "export", "--profile", "int32", a(), "-o", *slozka_ / "y.h"},
          {WB_NETTRAIN_CLI, "export", "--check", *slozka_ / "none.txt", a(), "-o", *slozka_ / "y.h"},
          {WB_NETTRAIN_CLI, "export", "--profile", "avr", a()},
          {WB_NETTRAIN_CLI, "export", "--profile", "avr", k_vzory, "-o", *slozka_ / "y.h"}}) {
        const wbtest::RunResult chyba = spust(argv);
        EXPECT_EQ(chyba.status, 2) << chyba.out;
    }
    EXPECT_EQ(wbtest::readFile(*slozka_ / "y.h"), "") << "nothing written on an error";
}

// A network whose weights int8 cannot hold: one weight per hidden neuron at a
// pixel no picture of the set blackens, too large for the int8 scale to keep
// the rest. export scores every profile on the set, exits 1 for int8 naming
// the largest weight as the cause, training for int8 first and int16 second
// (the header is still written), and 0 for int16.
TEST_F(CliAvr, ExportSaysWhenAProfileCannotHoldTheNetwork) {
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    int bily = -1;
    for (int p = 0; p < 88 && bily < 0; ++p) {
        bool cerny = false;
        for (const std::string& v : vzory) cerny = cerny || v[static_cast<std::size_t>(p)] == '1';
        if (!cerny) bily = p;
    }
    ASSERT_GE(bily, 0) << "a pixel white in every picture";
    NeuronovaSit sit;
    test_mcu::natrenuj(sit, 300);
    for (int h = 0; h < 14; ++h) sit.wSkryt[bily][h] = h % 2 ? 500.0f : -500.0f;
    const std::string vahy = test_mcu::exportuj(sit, *slozka_ / "");
    const std::string sada = *slozka_ / "sada.txt";
    ASSERT_TRUE(wbtest::writeFile(sada, wbtest::readFile(k_vzory)));

    struct Pripad {
        const char* profil;
        std::vector<std::string> navic;
        int status;
        std::vector<std::string> texty;
    } pripady[] = {
        {"int8",
         {"--check", sada},
         1,
         {"\n  " + sada + " (100)  ",
          "\nPříčina: zaokrouhlení vah: největší váha je 500.000, krok int8 je u ní 3.9370.\n",
          "Natrénujte síť pro profil: nettrain-cli train --profile int8 (poslední epochy na mřížce profilu, odpovědi "
          "pak jako float), nebo použijte profil int16 (--profile int16); hlavička je zapsána.\n"}},
        {"int16", {"--check", sada}, 0, {"int16*", "100.0 %"}},
    };
    for (const Pripad& p : pripady) {
        const std::string hlavicka = *slozka_ / (std::string(p.profil) + "_velke.h");
        std::vector<std::string> argv = {WB_NETTRAIN_CLI, "export", "--profile", p.profil, vahy, "-o", hlavicka};
        argv.insert(argv.end(), p.navic.begin(), p.navic.end());
        const wbtest::RunResult r = spust(argv);
        EXPECT_EQ(r.status, p.status) << r.out;
        for (const std::string& t : p.texty) EXPECT_NE(r.out.find(t), std::string::npos) << t << "\n" << r.out;
        EXPECT_NE(wbtest::readFile(hlavicka).find("#define ROZPOZNAVAC_PROFIL_"), std::string::npos) << p.profil;
    }
}

TEST_F(CliAvr, EvalScoresAProfileBesideTheFloatNetwork) {
    for (const std::string profil : {"int8", "int16"}) {
        const wbtest::RunResult r = spust({WB_NETTRAIN_CLI, "eval", "--profile", profil, a(), k_vzory});
        const std::string& text = r.out;
        EXPECT_EQ(r.status, 0) << text;
        EXPECT_NE(text.find("Profil " + profil + ": přesnost "), std::string::npos) << text;
        EXPECT_NE(text.find("odpovědí jiných než float "), std::string::npos) << text;
    }
    const wbtest::RunResult j = spust({WB_NETTRAIN_CLI, "eval", "--json", "--profile", "avr", a(), k_vzory});
    const std::string& json = j.out;
    EXPECT_EQ(j.status, 0);
    EXPECT_NE(json.find("\"profile\": {\"name\": \"avr\", \"accuracy\": "), std::string::npos) << json;
}

// Every answer of each profile's firmware agrees with the host's for that
// profile: the whole bundled set on a fast chip, one series in real time.
TEST_F(CliAvr, TheTargetAgreesWithTheHostUnderEachProfile) {
    const std::string serie = *slozka_ / "serie.txt";
    {
        const std::vector<std::string> radky = wbtest::readLines(k_vzory);
        std::string t;
        for (int i = 0; i < 10; ++i) t += radky[static_cast<std::size_t>(i)] + "\r\n";
        ASSERT_TRUE(wbtest::writeFile(serie, t));
    }
    struct Pripad {
        const char* profil;
        std::vector<std::string> cil;
        std::string sada;
        const char* shoda;
    } pripady[] = {
        {"avr", {WB_MCU_AVR, "--fast", "--quiet", elf(a(), "avr")}, k_vzory, "Shoda: 100/100\n"},
        {"int8", {WB_MCU_AVR, "--fast", "--quiet", elf(a(), "int8")}, k_vzory, "Shoda: 100/100\n"},
        {"int16", {WB_MCU_AVR, "--fast", "--quiet", elf(a(), "int16")}, k_vzory, "Shoda: 100/100\n"},
        {"avr", {WB_MCU_AVR, "--quiet", elf(a(), "avr")}, serie, "Shoda: 10/10\n"},
    };
    for (const Pripad& p : pripady) {
        wbtest::Process sim;
        ASSERT_TRUE(sim.start(p.cil));
        const wbtest::RunResult r = overeni(sim.firstLine(), p.profil, a(), p.sada);
        const std::string& text = r.out;
        EXPECT_EQ(r.status, 0) << p.profil << "\n" << text;
        EXPECT_NE(text.find(p.shoda), std::string::npos) << text;
        EXPECT_NE(text.find(" obrázků, cíl správně "), std::string::npos) << text;
        EXPECT_NE(text.find(", přesnost na cíli "), std::string::npos) << text;
        EXPECT_NE(text.find("Výměna: průměr "), std::string::npos) << text;
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
}

// A firmware built for 115200 baud, in real time on the simulated chip:
// verify at that speed agrees on every bundled picture, and the exchange is
// far shorter than at 9600 baud's 107 ms.
TEST_F(CliAvr, VerifyAt115200AgreesWithA115200Build) {
    ASSERT_EQ(firmware(a(), "int8", "115200"), "");
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_AVR, "--quiet", elf(a() + "115200", "int8")}));
    const wbtest::RunResult r = spust(
        {WB_NETTRAIN_CLI, "verify", "--port", sim.firstLine(), "--baud", "115200", "--profile", "int8", a(), k_vzory});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(", 115200 Bd; "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cíl běží tutéž síť, chyb linky 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Shoda: 100/100\n"), std::string::npos) << r.out;
    const std::size_t prumer = r.out.find("Výměna: průměr ");
    ASSERT_NE(prumer, std::string::npos) << r.out;
    EXPECT_LT(std::stod(r.out.substr(prumer + std::string("Výměna: průměr ").size())), 30.0) << r.out;
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

// Neurons of every kind the integer cores treat apart, each on the chip as
// on the host: weights so large that a step of the sum moves the output by
// more than one (a factor of 256 and more) or by more than 255 (one sum
// between the limits), so small that the sums between the limits span
// thousands, and outputs that are always 0 or always 255; over pictures of
// every density, the all-white and all-black ones and both sides of the
// count where a frame is summed over its white pixels.
TEST_F(CliAvr, TheIntegerCoresComputeEveryKindOfNeuronOnTheChip) {
    NeuronovaSit sit;
    test_mcu::natrenuj(sit, 30);
    for (int j = 0; j < 88; ++j) {
        sit.wSkryt[j][1] *= 25.0f;
        sit.wSkryt[j][5] *= 0.01f;
    }
    sit.wSkryt[10][2] = 3000.0f;
    sit.skrytPrahy[2] = -1500.0f;
    sit.skrytPrahy[3] = 1000.0f;
    sit.skrytPrahy[4] = -1000.0f;
    const std::string vahy = test_mcu::exportuj(sit, *slozka_ / "");
    std::mt19937 g(24);
    std::string sada = std::string(88, '0') + "\n" + std::string(88, '1') + "\n";
    for (int cernych : {1, 43, 44, 45, 87}) {
        std::string s(88, '0');
        for (int p = 0; p < cernych; ++p) s[static_cast<std::size_t>(p)] = '1';
        sada += s + "\n";
        std::shuffle(s.begin(), s.end(), g);
        sada += s + "\n";
    }
    for (int i = 0; i < 400; ++i) {
        const unsigned hustota = g() % 101;
        std::string s;
        for (int p = 0; p < 88; ++p) s += g() % 100 < hustota ? '1' : '0';
        sada += s + "\n";
    }
    const std::string soubor = *slozka_ / "druhy.txt";
    ASSERT_TRUE(wbtest::writeFile(soubor, sada));
    for (const char* profil : {"int8", "int16"}) {
        ASSERT_EQ(firmware(vahy, profil), "") << profil;
        wbtest::Process sim;
        ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", elf(vahy, profil)}));
        const wbtest::RunResult r = overeni(sim.firstLine(), profil, vahy, soubor);
        EXPECT_NE(r.out.find("Shoda: 412/412\n"), std::string::npos) << profil << "\n" << r.out;
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
}

// The float profile's firmware is the host core (a float export does not
// fit an ATmega328P's RAM): mcu-sim built from the profile header.
TEST_F(CliAvr, TheFloatProfileAgreesOnTheHostCore) {
    const std::string hlavicka = *slozka_ / "A.float.h";
    const wbtest::RunResult vystup = spust({WB_NETTRAIN_CLI, "export", "--profile", "float", a(), "-o", hlavicka});
    ASSERT_EQ(vystup.status, 0) << vystup.out;
    const std::string sim = *slozka_ / "mcu-sim-float";
    ASSERT_EQ(wbtest::compileFirmware(hlavicka, WB_SOURCE_DIR "/sim/mcu_sim.c", sim), "");
    wbtest::Process p;
    ASSERT_TRUE(p.start({sim}));
    const wbtest::RunResult r = overeni(p.firstLine(), "float", a(), k_vzory);
    const std::string& text = r.out;
    EXPECT_EQ(r.status, 0) << text;
    EXPECT_NE(text.find("Shoda: 100/100\n"), std::string::npos) << text;
    EXPECT_EQ(p.stop(SIGTERM), 0);
}

// The query names another network at once, or another profile of this one.
TEST_F(CliAvr, FirmwareFromAnotherExportIsAnotherNetwork) {
    struct Pripad {
        std::string elf, profil, text;
    } pripady[] = {
        {elf(b(), "int8"), "int8", ": cíl běží jinou síť než " + a() + " (profil int8, kontrolní součet vah "},
        {elf(a(), "int8"), "avr", ": cíl běží síť z " + a() + " s profilem int8, ne avr; ověřte s --profile int8"},
    };
    for (const Pripad& p : pripady) {
        wbtest::Process sim;
        ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", p.elf}));
        const wbtest::RunResult r = overeni(sim.firstLine(), p.profil, a(), k_vzory);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(sim.firstLine() + p.text), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Nesouhlasí"), std::string::npos) << "no disagreement per picture\n" << r.out;
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
}

// A firmware that does not know the query is still verified picture by
// picture: the host core built without the query's answer.
TEST_F(CliAvr, FirmwareFromAnotherExportDisagreesPictureByPicture) {
    const std::string sim = *slozka_ / "mcu-sim-b";
    ASSERT_TRUE(wbtest::writeFile(
        *slozka_ / "bez_dotazu.c",
        "#define _XOPEN_SOURCE 600\n#define _DEFAULT_SOURCE 1\n#include \"rozpoznavac.h\"\n#undef _DEFAULT_SOURCE\n"
        "#define rozpoznavac_dotaz(t, c) 0\n#include \"" WB_SOURCE_DIR "/sim/mcu_sim.c\"\n"));
    ASSERT_EQ(wbtest::compileFirmware(b(), *slozka_ / "bez_dotazu.c", sim), "");
    wbtest::Process bez;
    ASSERT_TRUE(bez.start({sim}));
    const wbtest::RunResult r = overeni(bez.firstLine(), "float", a(), k_vzory);
    const std::string& text = r.out;
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_NE(text.find(": cíl neodpověděl na dotaz „?“"), std::string::npos) << text;
    EXPECT_NE(text.find("Nesouhlasí (odpovědi od číslice 9 po 0):\n"), std::string::npos) << text;
    // Each disagreement: the line, the host's answer, the target's.
    const std::size_t i = text.find(k_vzory + ", řádek ");
    ASSERT_NE(i, std::string::npos) << text;
    const std::string radek = text.substr(i, text.find('\n', i) - i);
    const std::size_t o = radek.find("očekáváno "), p = radek.find(", přijato ");
    ASSERT_NE(o, std::string::npos);
    ASSERT_NE(p, std::string::npos);
    EXPECT_NE(radek.substr(o + 10, 10), radek.substr(p + 10, 10)) << radek;
    EXPECT_EQ(text.find("Shoda: 100/100"), std::string::npos);
    EXPECT_EQ(bez.stop(SIGTERM), 0);
}

// A target that does not reset when its port opens keeps what an
// interrupted client left: an answer nobody read and half a frame. The next
// verify drops the one and the query drops the other: all agree. Ctrl-C
// stops verify itself after the picture under way. The test holds the port
// open throughout: mcu-sim, which drops what its last client left, then
// never sees a client leave, as such a target would not.
TEST_F(CliAvr, VerifyAfterAnInterruptedOneAgrees) {
    const std::string sim = *slozka_ / "mcu-sim-a";
    ASSERT_EQ(wbtest::compileFirmware(a(), WB_SOURCE_DIR "/sim/mcu_sim.c", sim), "");
    wbtest::Process p;
    ASSERT_TRUE(p.start({sim, "-r", "0"}));  // never drops a partial frame by itself
    const int fd = wbtest::openTerminal(p.firstLine());
    ASSERT_GE(fd, 0);
    wbtest::RunOptions naTerminalu;
    naTerminalu.terminal = true;
    // The second progress line: some pictures done, most still to come.
    naTerminalu.when = [](const std::string& out) {
        const std::size_t prvni = out.find("ověřuji ");
        return prvni != std::string::npos && out.find("ověřuji ", prvni + 1) != std::string::npos;
    };
    naTerminalu.signal = SIGINT;
    const wbtest::RunResult preruseny = wbtest::run(
        {WB_NETTRAIN_CLI, "verify", "--port", p.firstLine(), "--profile", "float", a(), k_vzory}, naTerminalu);
    EXPECT_EQ(preruseny.status, 130) << preruseny.out;
    EXPECT_NE(preruseny.out.find("Přerušeno (Ctrl-C) po "), std::string::npos) << preruseny.out;

    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    ASSERT_TRUE(wbtest::writeAll(fd, vzory[0].substr(0, 88) + vzory[1].substr(0, 44)));
    for (int i = 0; i < 2; ++i) {
        const wbtest::RunResult r = overeni(p.firstLine(), "float", a(), k_vzory);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Shoda: 100/100\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("; cíl běží tutéž síť, chyb linky 0\n"), std::string::npos) << r.out;
    }
    close(fd);
    EXPECT_EQ(p.stop(SIGTERM), 0);
}

// A target that sends more than ten bytes to a frame: the target's error,
// its bytes shown escaped. It answers the query as the firmware from A does.
TEST_F(CliAvr, ATargetSendingExtraBytesIsReported) {
    const std::string sim = *slozka_ / "mcu-sim-a2";
    ASSERT_EQ(wbtest::compileFirmware(a(), WB_SOURCE_DIR "/sim/mcu_sim.c", sim), "");
    std::string dotaz;
    {
        wbtest::Process p;
        ASSERT_TRUE(p.start({sim}));
        const int fd = wbtest::openTerminal(p.firstLine());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(wbtest::writeAll(fd, "?"));
        dotaz = wbtest::readFor(fd, 21, 2000);
        close(fd);
        ASSERT_EQ(dotaz.back(), '\n') << dotaz;
    }
    wbtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    std::atomic<bool> konec{false};
    std::thread cil([&] {
        int pixelu = 0;
        while (!konec) {
            const std::string b = pty.readExact(1, 20);
            if (b == "?") pty.writeAll(dotaz);
            // An escape sequence after the answer would clear a terminal.
            if ((b == "0" || b == "1") && ++pixelu % 88 == 0) pty.writeAll("0000000001\x1b[2J");
        }
    });
    const wbtest::RunResult r = overeni(pty.slave(), "float", a(), k_vzory);
    konec = true;
    cil.join();
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(pty.slave() + ": cíl poslal víc než 10 znaků odpovědi (" + k_vzory +
                         ", řádek 1; přišlo 14: 0000000001\\x1b[2J)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no raw control byte";
}

TEST_F(CliAvr, AMissingPortOrASilentTargetIsExit2NamingTheDevice) {
    auto zacatek = std::chrono::steady_clock::now();
    wbtest::RunResult r = overeni("/dev/nonexistent-target", "avr", a(), k_vzory);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("/dev/nonexistent-target: port nelze otevřít"), std::string::npos) << r.out;
    EXPECT_LT(std::chrono::steady_clock::now() - zacatek, std::chrono::seconds(2));

    // A pseudo-terminal nobody answers on.
    wbtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    const std::string& slave = pty.slave();
    zacatek = std::chrono::steady_clock::now();
    r = overeni(slave, "avr", a(), k_vzory);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(slave + ": cíl neodpověděl do 2 s (" + k_vzory + ", řádek 1; přišlo 0 z 10"),
              std::string::npos)
        << r.out;
    // The query and the first picture are asked twice each (a board resetting
    // as its port opens).
    EXPECT_GE(std::chrono::steady_clock::now() - zacatek, std::chrono::seconds(8));
    const std::string prvni = wbtest::readLines(k_vzory)[0].substr(0, 88);
    // A byte more than that is asked for, to see that nothing else was sent.
    EXPECT_EQ(pty.readExact(2 + 2 * prvni.size() + 1, 1000), "??" + prvni + prvni);
}

}  // namespace
