// The Arduino library of `nettrain-cli export --arduino`: built with
// Debian's Arduino builder and core, each example run on the simulated
// ATmega328P (mcu-avr) answers as the host does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

const std::string k_vzory = WB_SOURCE_DIR "/data/Vzory.txt";
const std::string k_koeficienty = WB_SOURCE_DIR "/data/Koeficienty.txt";

// Merges the error output into the normal output, so that a test can look for messages of either
// kind in one string and print it on failure.
wbtest::RunResult spust(const std::vector<std::string>& argv) {
    wbtest::RunOptions o;
    o.mergeErr = true;
    return wbtest::run(argv, o);
}

bool obsahuje(const std::string& text, const std::string& co) { return text.find(co) != std::string::npos; }

// Exports the library and builds both examples for both profiles once for the whole suite, four
// sketches in all, because the builds are shared by the tests. The tests find the results through
// elf() and write their own files under other names in the same folder.
class Arduino : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        slozka_ = new wbtest::TempDir("arduino_test");
        for (const char* profil : {"avr", "int8"}) {
            // Both exports are named Rozpoznavac, so each profile gets its own libraries folder;
            // the builder then finds the one with the weights meant for that sketch.
            const std::string knihovny = *slozka_ / profil;
            ASSERT_EQ(::mkdir(knihovny.c_str(), 0700), 0);
            const wbtest::RunResult e = spust({WB_NETTRAIN_CLI, "export", "--arduino", knihovny + "/Rozpoznavac",
                                               "--profile", profil, k_koeficienty});
            ASSERT_EQ(e.status, 0) << e.out;
            for (const char* priklad : {"RozpoznavacSerial", "RozpoznavacObrazek"}) {
                // One build folder for each pair, such as avr-RozpoznavacSerial. elf() composes
                // the same name, so the two have to change together.
                const std::string sestaveni = *slozka_ / (std::string(profil) + "-" + priklad);
                ASSERT_EQ(::mkdir(sestaveni.c_str(), 0700), 0);
                // Debian's core needs DECIMAL_DIG, which its avr-libc does not define.
                const wbtest::RunResult b =
                    spust({WB_ARDUINO_BUILDER, "-hardware", "/usr/share/arduino/hardware", "-hardware",
                           "/usr/share/arduino-builder", "-tools", "/usr/share/arduino-builder", "-tools", "/usr/bin",
                           "-fqbn", "arduino:avr:uno", "-build-path", sestaveni, "-libraries", knihovny, "-prefs",
                           "compiler.cpp.extra_flags=-DDECIMAL_DIG=17",
                           knihovny + "/Rozpoznavac/examples/" + priklad + "/" + priklad + ".ino"});
                ASSERT_EQ(b.status, 0) << b.out;
            }
        }
    }
    // Runs after the last test of the suite, as every test reads from this folder.
    static void TearDownTestSuite() { delete slozka_; }

    // For avr and RozpoznavacSerial this gives avr-RozpoznavacSerial/RozpoznavacSerial.ino.elf
    // inside the shared folder.
    static std::string elf(const std::string& profil, const std::string& priklad) {
        return *slozka_ / (profil + "-" + priklad) + "/" + priklad + ".ino.elf";
    }

    static wbtest::TempDir* slozka_;
};
wbtest::TempDir* Arduino::slozka_ = nullptr;

TEST_F(Arduino, TheLibraryHoldsTheCoreTheWeightsAndTheDescriptions) {
    // Only the avr export is compared; its two core files have to equal those in the firmware
    // folder byte for byte.
    const std::string k = *slozka_ / "avr/Rozpoznavac";
    EXPECT_EQ(wbtest::readFile(k + "/src/rozpoznavac.c"), wbtest::readFile(WB_SOURCE_DIR "/firmware/rozpoznavac.c"));
    EXPECT_EQ(wbtest::readFile(k + "/src/rozpoznavac.h"), wbtest::readFile(WB_SOURCE_DIR "/firmware/rozpoznavac.h"));
    // The weights are what `export -o` writes for the profile.
    const std::string h = *slozka_ / "avr.h";
    // The profile has to match the one the library was exported with, or the two headers could not
    // be expected to agree.
    ASSERT_EQ(spust({WB_NETTRAIN_CLI, "export", "--profile", "avr", k_koeficienty, "-o", h}).status, 0);
    EXPECT_EQ(wbtest::readFile(k + "/src/rozpoznavac_vahy.h"), wbtest::readFile(h));
    EXPECT_TRUE(obsahuje(wbtest::readFile(k + "/library.properties"), "name=Rozpoznavac\n"));
    EXPECT_TRUE(obsahuje(wbtest::readFile(k + "/library.json"), "\"name\": \"Rozpoznavac\""));
}

TEST_F(Arduino, TheSerialExampleAnswersAsTheHostUnderEachProfile) {
    for (const char* profil : {"avr", "int8"}) {
        SCOPED_TRACE(profil);
        wbtest::Process sim;
        ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", elf(profil, "RozpoznavacSerial")}));
        // The first line printed by the simulator names the terminal to connect to, so it is
        // passed on as the port. The profile has to be the one the sketch was built with.
        const wbtest::RunResult r =
            spust({WB_NETTRAIN_CLI, "verify", "--port", sim.firstLine(), "--profile", profil, k_koeficienty, k_vzory});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(obsahuje(r.out, "cíl běží tutéž síť")) << r.out;
        EXPECT_TRUE(obsahuje(r.out, "Shoda: 100/100\n")) << r.out;
        // The simulator is expected to end with status 0 when told to stop, not to die from the
        // signal.
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
}

TEST_F(Arduino, ThePictureExampleSaysWhatTheHostCoreSays) {
    // The sketch's picture, and the host core's answer to it (mcu-sim from the same export).
    const std::string obrazek =
        "0000000000111110011000110100000100000001000000010000001100001110011110000111111000000000";
    // The reference answer is taken once, before the loop, and both profiles are held to it.
    wbtest::Process hostitel;
    ASSERT_TRUE(hostitel.start({WB_MCU_SIM}));
    const int h = wbtest::openTerminal(hostitel.firstLine());
    ASSERT_GE(h, 0);
    ASSERT_TRUE(wbtest::writeAll(h, obrazek));
    // The answer is ten characters long, one for each digit; the assertion below catches a shorter
    // one, which would weaken the later search.
    const std::string cekana = wbtest::readFor(h, 10, 5000);
    ::close(h);
    ASSERT_EQ(cekana.size(), 10u);
    hostitel.stop(SIGTERM);

    for (const char* profil : {"avr", "int8"}) {
        SCOPED_TRACE(profil);
        wbtest::Process sim;
        ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", elf(profil, "RozpoznavacObrazek")}));
        const int fd = wbtest::openTerminal(sim.firstLine());
        ASSERT_GE(fd, 0);
        // What the sketch printed at start went to a line nobody listened on;
        // a byte asks for it again.
        ASSERT_TRUE(wbtest::writeAll(fd, "\n"));
        std::string text;
        // The verdict is the last text looked for, so reading ends once it has arrived. At most
        // fifty reads are made, so a sketch that never gets that far fails the checks below and
        // does not keep the loop going.
        for (int i = 0; i < 50 && !obsahuje(text, "jako 2\r\n"); ++i) text += wbtest::readFor(fd, 4096, 100);
        ::close(fd);
        // Rows 1 and 2 of the picture, 00111110 and 01100011, with a dot for each 0 and a hash for
        // each 1.
        EXPECT_TRUE(obsahuje(text, "\r\n..#####.\r\n.##...##\r\n")) << text;
        EXPECT_TRUE(obsahuje(text, "Odpověď: " + cekana + "\r\n")) << text;
        EXPECT_TRUE(obsahuje(text, "Znak byl rozpoznán jako 2\r\n")) << text;
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
}

// Each case runs the export with arguments it has to turn down, and expects status 2 and a message
// that gives the reason.
TEST_F(Arduino, ExportRefusesWhatCannotBeALibrary) {
    // An ordinary file for the last case, where the target exists but is not a folder.
    ASSERT_TRUE(wbtest::writeFile(*slozka_ / "soubor", "x"));
    // A name for the trace, the full command line, and a part of the message to be found in the
    // output.
    struct {
        const char* nazev;
        std::vector<std::string> argv;
        std::string zprava;
    } const pripady[] = {
        {"float",
         {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "f", "--profile", "float", k_koeficienty},
         "profil float se do RAM ATmega328P nevejde"},
        {"both",
         {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "o", "-o", *slozka_ / "o.h", k_koeficienty},
         "-o a --arduino nejdou spolu"},
        {"no parent", {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "neni/K", k_koeficienty}, "neexistuje"},
        {"a file", {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "soubor", k_koeficienty}, "není to složka"},
    };
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.nazev);
        const wbtest::RunResult r = spust(p.argv);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_TRUE(obsahuje(r.out, p.zprava)) << r.out;
    }
    // The float profile must be refused before the target folder is created, so no partly written
    // library stays behind.
    EXPECT_NE(::access((*slozka_ / "f").c_str(), F_OK), 0) << "nothing written";
}

}  // namespace
