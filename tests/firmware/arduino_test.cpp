// The Arduino library of `nettrain-cli export --arduino`: built with
// Debian's Arduino builder and core for the boards users own, each example
// run on the simulated ATmega328P (mcu-avr) answers as the host does, and
// the export keeps what a user wrote in the library's folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/CteniVah.h"
#include "target/profily.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

// One picture per line, 88 characters of 0 and 1, row by row. The tests rely on there being
// exactly 100 lines, both for the line count and for the "100/100" that verify prints.
const std::string k_vzory = WB_SOURCE_DIR "/data/Vzory.txt";
const std::string k_koeficienty = WB_SOURCE_DIR "/data/Koeficienty.txt";
// Each name serves twice, as the value of --profile and as the name of a subfolder of the shared
// folder. "float" is missing because the Arduino export refuses it, which a test below checks.
const char* const k_profily[] = {"avr", "int8", "int16"};
// The name of an example's folder and of the .ino inside it, so one string is enough to build both
// paths.
const char* const k_priklady[] = {"RozpoznavacSerial", "RozpoznavacObrazek", "RozpoznavacRadky"};

wbtest::RunResult spust(const std::vector<std::string>& argv) {
    wbtest::RunOptions o;
    o.mergeErr = true;
    return wbtest::run(argv, o);
}

bool obsahuje(const std::string& text, const std::string& co) { return text.find(co) != std::string::npos; }

// Debian's builder and core; the core needs DECIMAL_DIG, which its avr-libc
// does not define.
wbtest::RunResult sestav(const std::string& knihovny, const std::string& fqbn, const std::string& sketch,
                         const std::string& sestaveni) {
    // knihovny is the folder that holds the library's folder, not the library itself, and the
    // callers create sestaveni before they come here. "-warnings all" matters to elf(), which
    // searches the output for warnings: without it a silent build would prove little.
    return spust({WB_ARDUINO_BUILDER,
                  "-hardware",
                  "/usr/share/arduino/hardware",
                  "-hardware",
                  "/usr/share/arduino-builder",
                  "-tools",
                  "/usr/share/arduino-builder",
                  "-tools",
                  "/usr/bin",
                  "-fqbn",
                  fqbn,
                  "-build-path",
                  sestaveni,
                  "-libraries",
                  knihovny,
                  "-warnings",
                  "all",
                  "-prefs",
                  "compiler.cpp.extra_flags=-DDECIMAL_DIG=17",
                  sketch});
}

// An unknown name quietly becomes Float, so a misspelt entry in a test's list would show up as a
// wrong checksum or wrong answers, not as an error here.
Profil profilZNazvu(const std::string& n) {
    for (Profil p : k_vsechnyProfily)
        if (n == nazevProfilu(p)) return p;
    return Profil::Float;
}

// The tests share one temporary folder. The suite's setup exports the library once for each
// profile into PROFILE/Rozpoznavac, and elf() adds a build folder for each profile and example
// when a test first asks for it. Tests that change a library export their own copy under another
// name, because the shared ones must stay as exported for whichever test runs next.
class Arduino : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        slozka_ = new wbtest::TempDir("arduino_test");
        for (const char* profil : k_profily) {
            // A folder for each profile, since the libraries are all called Rozpoznavac and the
            // builder is given the whole folder to search. With one common folder, the exports
            // would overwrite each other.
            const std::string knihovny = *slozka_ / profil;
            ASSERT_EQ(::mkdir(knihovny.c_str(), 0700), 0);
            const wbtest::RunResult e = spust({WB_NETTRAIN_CLI, "export", "--arduino", knihovny + "/Rozpoznavac",
                                               "--profile", profil, k_koeficienty});
            ASSERT_EQ(e.status, 0) << e.out;
        }
    }
    static void TearDownTestSuite() { delete slozka_; }

    // The example's name appears twice because an Arduino sketch has to lie in a folder of its own
    // name.
    static std::string ino(const std::string& profil, const std::string& priklad) {
        return *slozka_ / profil + "/Rozpoznavac/examples/" + priklad + "/" + priklad + ".ino";
    }
    // The example built for the Uno, once per process.
    static std::string elf(const std::string& profil, const std::string& priklad) {
        // The .elf itself is the mark that the build was done: if it exists, the path is returned
        // at once. For "avr" and "RozpoznavacSerial" the folder is avr-RozpoznavacSerial. The
        // checks use EXPECT because ASSERT can't be used in a function that returns a value, so
        // the path comes back even after a failed build and the caller fails when it uses it.
        const std::string sestaveni = *slozka_ / (profil + "-" + priklad);
        const std::string vysledek = sestaveni + "/" + priklad + ".ino.elf";
        if (::access(vysledek.c_str(), F_OK) == 0) return vysledek;
        EXPECT_EQ(::mkdir(sestaveni.c_str(), 0700), 0);
        const wbtest::RunResult b = sestav(*slozka_ / profil, "arduino:avr:uno", ino(profil, priklad), sestaveni);
        // The compiler starts a diagnostic with the file's path and a colon, so looking for these
        // endings picks out messages about the library's source and the sketch and passes over
        // those about the core.
        EXPECT_EQ(b.status, 0) << b.out;
        // Warning-free, the library and the sketch (the core has its own).
        EXPECT_FALSE(obsahuje(b.out, "/src/rozpoznavac.c:")) << b.out;
        EXPECT_FALSE(obsahuje(b.out, ".ino:")) << b.out;
        return vysledek;
    }

    // Static because gtest makes a new fixture object for each test, while the folder has to
    // outlive them all.
    static wbtest::TempDir* slozka_;
};
wbtest::TempDir* Arduino::slozka_ = nullptr;

TEST_F(Arduino, TheLibraryHoldsTheCoreTheWeightsAndDescriptionsThatTellItApart) {
    const std::string k = *slozka_ / "avr/Rozpoznavac";
    EXPECT_EQ(wbtest::readFile(k + "/src/rozpoznavac.c"), wbtest::readFile(WB_SOURCE_DIR "/firmware/rozpoznavac.c"));
    EXPECT_EQ(wbtest::readFile(k + "/src/rozpoznavac.h"), wbtest::readFile(WB_SOURCE_DIR "/firmware/rozpoznavac.h"));
    // The weights are what `export -o` writes for the profile.
    const std::string h = *slozka_ / "avr.h";
    // Written by the same program from the same weights, but through the plain header export, so
    // the two paths are compared with each other and not with a stored copy.
    ASSERT_EQ(spust({WB_NETTRAIN_CLI, "export", "--profile", "avr", k_koeficienty, "-o", h}).status, 0);
    EXPECT_EQ(wbtest::readFile(k + "/src/rozpoznavac_vahy.h"), wbtest::readFile(h));
    for (const char* profil : k_profily) {
        SCOPED_TRACE(profil);
        // Eight hex digits and the closing zero. %08x keeps leading zeros, so a checksum of 0x1234
        // reads 00001234, the width the library's version must show as well.
        char kontrola[9];
        std::snprintf(kontrola, sizeof kontrola, "%08x",
                      hlavickaProfilu(profilZNazvu(profil), nactiVahy(k_koeficienty)).kontrola);
        const std::string vlastnosti = wbtest::readFile(*slozka_ / profil + "/Rozpoznavac/library.properties");
        const std::string json = wbtest::readFile(*slozka_ / profil + "/Rozpoznavac/library.json");
        EXPECT_TRUE(obsahuje(vlastnosti, "name=Rozpoznavac\n")) << vlastnosti;
        EXPECT_TRUE(obsahuje(vlastnosti, "version=1.0.0+" + std::string(kontrola) + "\n")) << vlastnosti;
        EXPECT_TRUE(obsahuje(vlastnosti, "(profile " + std::string(profil) + ", weights " + kontrola + ")"));
        EXPECT_TRUE(obsahuje(json, "\"version\": \"1.0.0+" + std::string(kontrola) + "\"")) << json;
        EXPECT_TRUE(obsahuje(json, "\"license\": \"UNLICENSED\"")) << json;
        EXPECT_TRUE(obsahuje(json, "\"authors\": [{\"name\": \"")) << json;
        EXPECT_FALSE(obsahuje(vlastnosti + json, "example.invalid"));
        EXPECT_FALSE(obsahuje(vlastnosti, "\nurl=")) << "no page to point at: the IDE takes none";
        // The leading newline ties the key to the start of a line, so "author=" inside another
        // value isn't taken for the field.
        for (const char* pole : {"\nauthor=", "\nmaintainer="}) {
            const std::size_t od = vlastnosti.find(pole);
            ASSERT_NE(od, std::string::npos) << pole;
            // od is the newline before the key, hence the +1 to start and the -1 in the length.
            // With od = 20 and "author=A <a@b>" ending at a newline at 35, the length is 35 - 20 -
            // 1 = 14, the whole line without its newline.
            const std::string hodnota = vlastnosti.substr(od + 1, vlastnosti.find('\n', od + 1) - od - 1);
            EXPECT_TRUE(obsahuje(hodnota, " <") && obsahuje(hodnota, "@") && hodnota.back() == '>') << hodnota;
        }
    }
}

TEST_F(Arduino, NameVersionAuthorAndLicenceAreTheUsers) {
    // The folder's name carries accents and spaces on purpose: without --name, the library takes
    // its name from it.
    const std::string k = *slozka_ / "Síť pro Uno";
    const wbtest::RunResult e =
        spust({WB_NETTRAIN_CLI, "export", "--arduino", k, "--profile", "int8", "--version", "2.1", "--author",
               "Jana Nová <jana@example.org>", "--license", "MIT", k_koeficienty});
    ASSERT_EQ(e.status, 0) << e.out;
    const std::string vlastnosti = wbtest::readFile(k + "/library.properties");
    const std::string json = wbtest::readFile(k + "/library.json");
    // The two accented letters take two bytes each in UTF-8, yet each becomes one underscore.
    // Replacing byte by byte would give four.
    EXPECT_TRUE(obsahuje(vlastnosti, "name=S__ pro Uno\n")) << vlastnosti;  // from the folder
    // The user's version replaces only the numbers before the plus sign; what tells the weights
    // apart still follows it.
    EXPECT_TRUE(obsahuje(vlastnosti, "version=2.1+")) << vlastnosti;
    EXPECT_TRUE(obsahuje(vlastnosti, "author=Jana Nová <jana@example.org>\n")) << vlastnosti;
    EXPECT_TRUE(obsahuje(vlastnosti, "maintainer=Jana Nová <jana@example.org>\n")) << vlastnosti;
    EXPECT_TRUE(obsahuje(json, "\"authors\": [{\"name\": \"Jana Nová\", \"email\": \"jana@example.org\"")) << json;
    EXPECT_TRUE(obsahuje(json, "\"license\": \"MIT\"")) << json;
    EXPECT_TRUE(obsahuje(e.out, "knihovna Arduino S__ pro Uno 2.1+")) << e.out;

    // Exported again into the same folder, now with --name, which must win over the name derived
    // from the folder.
    ASSERT_EQ(spust({WB_NETTRAIN_CLI, "export", "--arduino", k, "--name", "Cislice_Uno", k_koeficienty}).status, 0);
    EXPECT_TRUE(obsahuje(wbtest::readFile(k + "/library.properties"), "name=Cislice_Uno\n"));
}

TEST_F(Arduino, EveryExampleBuildsForTheBoardsUsersOwn) {
    // The float profile and the smallest; the Uno's builds of every profile run in the tests below.
    struct Deska {
        const char* fqbn;
        const char* nazev;
    } const desky[] = {{"arduino:avr:uno", "uno"},
                       {"arduino:avr:nano:cpu=atmega328", "nano"},
                       {"arduino:avr:mega:cpu=atmega2560", "mega"},
                       {"arduino:avr:leonardo", "leonardo"}};
    for (const Deska& d : desky) {
        for (const char* profil : {"avr", "int8"}) {
            for (const char* priklad : k_priklady) {
                SCOPED_TRACE(std::string(d.nazev) + " " + profil + " " + priklad);
                // The board's name comes first, so uno-avr-RozpoznavacSerial can't collide with
                // avr-RozpoznavacSerial, the folder elf() uses. mkdir would fail on a folder that
                // already exists.
                const std::string sestaveni = *slozka_ / (std::string(d.nazev) + "-" + profil + "-" + priklad);
                ASSERT_EQ(::mkdir(sestaveni.c_str(), 0700), 0);
                const wbtest::RunResult b = sestav(*slozka_ / profil, d.fqbn, ino(profil, priklad), sestaveni);
                EXPECT_EQ(b.status, 0) << b.out;
                // The builder's own figures, for the README.
                const std::size_t f = b.out.find("Sketch uses "), r = b.out.find("Global variables use ");
                ASSERT_TRUE(f != std::string::npos && r != std::string::npos) << b.out;
                // 12 and 21 are the lengths of the two phrases searched for, so each substring
                // starts at the number. stol stops at the first character that isn't a digit:
                // "Sketch uses 5130 bytes" gives 5130.
                std::printf("%-8s %-5s %-18s flash %6ld B, RAM %5ld B\n", d.nazev, profil, priklad,
                            std::stol(b.out.substr(f + 12)), std::stol(b.out.substr(r + 21)));
                EXPECT_EQ(::access((sestaveni + "/" + priklad + ".ino.hex").c_str(), R_OK), 0);
            }
        }
    }
}

TEST_F(Arduino, AChipWithoutAUartIsRefusedByName) {
    const std::string sestaveni = *slozka_ / "gemma";
    ASSERT_EQ(::mkdir(sestaveni.c_str(), 0700), 0);
    const wbtest::RunResult b =
        sestav(*slozka_ / "int8", "arduino:avr:gemma", ino("int8", "RozpoznavacRadky"), sestaveni);
    // A failed build alone isn't enough. The library's own message has to be the reason shown, and
    // the compiler must not get as far as complaining that Serial is unknown, which would not tell
    // the user what is wrong with the board.
    EXPECT_NE(b.status, 0) << b.out;
    EXPECT_TRUE(obsahuje(b.out, "Rozpoznavac needs a chip with a hardware UART")) << b.out;
    EXPECT_FALSE(obsahuje(b.out, "'Serial' was not declared")) << b.out;
}

TEST_F(Arduino, TheSerialExampleAnswersAsTheHostUnderEachProfile) {
    for (const char* profil : k_profily) {
        SCOPED_TRACE(profil);
        wbtest::Process sim;
        // The simulator's first line of output is the name of its terminal, which verify then
        // opens as if it were the board's port. elf() is evaluated before the start, so a slow
        // first build doesn't eat into the simulator's time.
        ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", elf(profil, "RozpoznavacSerial")}));
        const wbtest::RunResult r =
            spust({WB_NETTRAIN_CLI, "verify", "--port", sim.firstLine(), "--profile", profil, k_koeficienty, k_vzory});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(obsahuje(r.out, "cíl běží tutéž síť")) << r.out;
        // Serial drops bytes without a word: the sketch cannot count them.
        EXPECT_TRUE(obsahuje(r.out, "chyb linky neznámé")) << r.out;
        EXPECT_TRUE(obsahuje(r.out, "Shoda: 100/100\n")) << r.out;
        // The simulator must end by itself with status 0 on SIGTERM; a crash during the run would
        // show here even if the answers were right.
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
}

TEST_F(Arduino, ThePictureExampleSaysWhatTheHostCoreSays) {
    // The sketch's picture, and the host core's answer to it (mcu-sim from the same export).
    const std::string obrazek =
        "0000000000111110011000110100000100000001000000010000001100001110011110000111111000000000";
    wbtest::Process hostitel;
    // The expected answer comes from a run of the core on the host and isn't written into the
    // test, so new weights change both sides together. Only the digit 2 and the drawn rows are
    // fixed below.
    ASSERT_TRUE(hostitel.start({WB_MCU_SIM}));
    const int h = wbtest::openTerminal(hostitel.firstLine());
    ASSERT_GE(h, 0);
    ASSERT_TRUE(wbtest::writeAll(h, obrazek));
    const std::string cekana = wbtest::readFor(h, 10, 5000);
    ::close(h);
    // Ten characters, one for each output. A short read must stop the test here, since an
    // incomplete answer could still be found in the sketch's text.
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
        while (!wbtest::readFor(fd, 4096, 300).empty()) {}
        // Sent only after the line has been silent for one whole read. Otherwise the rest of the
        // greeting could mix with the repeated text.
        ASSERT_TRUE(wbtest::writeAll(fd, "\n"));
        std::string text;
        // The recognised digit is the last text awaited, so once it has arrived the picture and
        // the answer are in text too. The loop gives up after 50 reads of 100 ms, about 5 seconds,
        // and leaves it to the checks to show what came.
        for (int i = 0; i < 50 && !obsahuje(text, "jako 2\r\n"); ++i) text += wbtest::readFor(fd, 4096, 100);
        ::close(fd);
        // The second and third rows of the picture above: 00111110 is drawn as "..#####." and
        // 01100011 as ".##...##". Rows shifted by a bit or read from the wrong end would not
        // match.
        EXPECT_TRUE(obsahuje(text, "\r\n..#####.\r\n.##...##\r\n")) << text;
        EXPECT_TRUE(obsahuje(text, "Odpověď: " + cekana + "\r\n")) << text;
        EXPECT_TRUE(obsahuje(text, "Znak byl rozpoznán jako 2\r\n")) << text;
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
}

// The rows example takes pictures as 11 bytes in hex and answers each with
// rozpoznavac_obrazek and rozpoznavac_cislice: every bundled picture as the
// host computes it for the profile, whose name the sketch prints from the
// call and from the macro.
TEST_F(Arduino, TheRowsExampleAnswersEveryPictureAsTheHost) {
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    ASSERT_EQ(vzory.size(), 100u);
    for (const char* profil : k_profily) {
        SCOPED_TRACE(profil);
        // The host's own computation for the same profile. It is made once and asked about each
        // picture, so a difference in rounding between the profiles isn't mistaken for an error of
        // the sketch.
        const VypocetProfilu hostitel(profilZNazvu(profil), nactiVahy(k_koeficienty));
        wbtest::Process sim;
        ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", elf(profil, "RozpoznavacRadky")}));
        const int fd = wbtest::openTerminal(sim.firstLine());
        ASSERT_GE(fd, 0);
        // Bytes received but not yet handed out as a line. It lives outside the lambda so that
        // nothing read past a line's end is lost between calls.
        std::string prijato;
        const auto radek = [&]() {
            // Reads a byte at a time until a line end is there, in at most 100 tries, so a line
            // may have 98 characters besides its "\r\n". When time runs out, the caller gets what
            // has arrived and the buffer is emptied, which makes the comparison fail with the
            // partial text visible.
            for (int i = 0; i < 100 && !obsahuje(prijato, "\r\n"); ++i) prijato += wbtest::readFor(fd, 1, 50);
            const std::size_t konec = prijato.find("\r\n");
            std::string r = konec == std::string::npos ? prijato : prijato.substr(0, konec);
            prijato = konec == std::string::npos ? "" : prijato.substr(konec + 2);
            return r;
        };
        // What it said at start went to a line nobody heard: an empty line asks
        // for it again. The profile from the call and, through the macro, how it computes.
        while (!wbtest::readFor(fd, 4096, 300).empty()) {}
        ASSERT_TRUE(wbtest::writeAll(fd, "\n"));
        std::string text;
        // Gathers lines up to the last two rows of the sketch's picture. radek() cuts the line end
        // off, so it is put back for the search. Stopping exactly there matters: the next line is
        // the answer to that picture, read below.
        for (int i = 0; i < 40 && !obsahuje(text, "..######\r\n........\r\n"); ++i) text += radek() + "\r\n";
        const std::string jak = std::string(profil) == "avr" ? "float ve flash" : "celá čísla";
        EXPECT_TRUE(obsahuje(text, "Profil " + std::string(profil) + " (" + jak + ")\r\n")) << text;
        EXPECT_TRUE(obsahuje(text, "....##..\r\n...###..\r\n")) << text;
        const std::string vlastni = radek();
        // Ten outputs, a space and one digit, as in "0010000000 7". An undecided picture would end
        // in -1 and make 13 characters, so the length also shows that the sketch's own picture is
        // recognised.
        EXPECT_EQ(vlastni.size(), 12u) << vlastni;
        ASSERT_TRUE(wbtest::writeAll(fd, "xx\n"));
        // 11 rows of two hex digits make the 22 that the message asks for. Reading the refusal
        // here also keeps the exchange in step: one line sent, one line received, before the
        // pictures start.
        ASSERT_EQ(radek(), "? 22 hex číslic, řádek po řádku");
        int jednoznacnych = 0;
        for (const std::string& v : vzory) {
            std::string hex;
            bool pixely[88];
            for (int rad = 0; rad < 11; ++rad) {
                unsigned bajt = 0;
                for (int s = 0; s < 8; ++s) {
                    pixely[rad * 8 + s] = v[static_cast<std::size_t>(rad * 8 + s)] == '1';
                    // The leftmost pixel is the highest bit. The row 00111110 sets the bits for s
                    // = 2 to 6, that is 20 + 10 + 08 + 04 + 02 in hex, and is sent as "3E". The
                    // same loop fills pixely, so the host and the sketch get the same picture.
                    if (pixely[rad * 8 + s]) bajt |= 0x80u >> s;
                }
                char b[3];
                std::snprintf(b, sizeof b, "%02X", bajt);
                hex += b;
            }
            const std::string o = hostitel.odpoved(pixely);
            // The outputs stand from nine down to zero, so a 1 at index i means the digit 9 - i:
            // "0000000100" has it at index 7 and gives 2. With no 1 or with several, the digit is
            // -1, which is what the sketch must print as well.
            int cislice = -1, aktivnich = 0;
            for (int i = 0; i < 10; ++i)
                if (o[static_cast<std::size_t>(i)] == '1') ++aktivnich, cislice = 9 - i;
            if (aktivnich != 1) cislice = -1;
            jednoznacnych += cislice >= 0;
            // The pictures end in "\r\n" while the lines above ended in "\n" alone, so the sketch
            // is tried with both. Each answer is read before the next picture goes out, so input
            // can't pile up on the serial line.
            ASSERT_TRUE(wbtest::writeAll(fd, hex + "\r\n"));
            ASSERT_EQ(radek(), o + " " + std::to_string(cislice)) << v;
        }
        // Guards the comparison itself: if the network recognised nothing, -1 on both sides would
        // agree for every picture and the loop would still pass.
        EXPECT_GT(jednoznacnych, 90);
        ::close(fd);
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
}

TEST_F(Arduino, ExportRefusesWhatCannotBeALibrary) {
    // Two of the cases need something already in place: an ordinary file where the folder should
    // be, and a link to nikde/K, whose parent folder is not created either.
    ASSERT_TRUE(wbtest::writeFile(*slozka_ / "soubor", "x"));
    ASSERT_EQ(::symlink((*slozka_ / "nikde/K").c_str(), (*slozka_ / "visi").c_str()), 0);
    // Each case has a name for the failure report, the whole command line and a piece of the
    // message expected. Several aim at the same folder f, which works only because each of them
    // must be refused before anything is created; the checks after the loop depend on that.
    struct {
        const char* nazev;
        std::vector<std::string> argv;
        std::string zprava;
    } const pripady[] = {
        {"float",
         {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "f", "--profile", "float", k_koeficienty},
         "profil float se do RAM ATmega328P nevejde"},
        {"both",
         {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "f", "-o", *slozka_ / "o.h", k_koeficienty},
         "-o a --arduino nejdou spolu"},
        {"no parent", {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "neni/K", k_koeficienty}, "neexistuje"},
        {"a file", {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "soubor", k_koeficienty}, "není to složka"},
        {"a dangling link",
         {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "visi", k_koeficienty},
         "je to odkaz na „" + *slozka_ / "nikde/K" + "“, který neexistuje"},
        {"a bad name",
         {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "f", "--name", "-x", k_koeficienty},
         "--name „-x“: jméno knihovny začíná písmenem nebo číslicí"},
        {"a name of a header",
         {WB_NETTRAIN_CLI, "export", "-o", *slozka_ / "f.h", "--name", "X", k_koeficienty},
         "--name patří ke --arduino"},
        {"a bad version",
         {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "f", "--version", "1.0.0+x", k_koeficienty},
         "--version „1.0.0+x“: verze je jedno až tři čísla"},
        {"four numbers",
         {WB_NETTRAIN_CLI, "export", "--arduino", *slozka_ / "f", "--version", "1.2.3.4", k_koeficienty},
         "verze má nejvýš tři čísla"},
    };
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.nazev);
        const wbtest::RunResult r = spust(p.argv);
        // Status 2 is asked for, not just any failure, so a crash or another kind of error doesn't
        // pass as a refusal.
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_TRUE(obsahuje(r.out, p.zprava)) << r.out;
    }
    EXPECT_NE(::access((*slozka_ / "f").c_str(), F_OK), 0) << "nothing written";
    EXPECT_NE(::access((*slozka_ / "f.h").c_str(), F_OK), 0) << "nothing written";
}

// A link inside the folder is never written through: at src, at an example's
// folder, at a file. Nothing is written, the link's target stays as it was.
TEST_F(Arduino, ExportNeverWritesThroughALinkInsideTheFolder) {
    // Each case turns one path inside a finished library into a link. They cover a folder, a
    // nested folder, a generated file, the export's record and the name a kept copy would get.
    struct {
        const char* nazev;
        std::string odkaz;  // inside the library
        bool slozka;        // the target is a folder
    } const pripady[] = {
        {"src", "src", true},
        {"an example", "examples/RozpoznavacSerial", true},
        {"a file", "src/rozpoznavac_vahy.h", false},
        {"the record", ".rozpoznavac_export", false},
        {"a backup's name", "library.json~", false},
    };
    int n = 0;
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.nazev);
        // A new library and a new target for each case, since the previous case leaves its link
        // behind.
        const std::string k = *slozka_ / ("odkaz" + std::to_string(++n));
        const std::string venku = *slozka_ / ("venku" + std::to_string(n));
        // The first export must succeed: it makes the folder a complete library, so the link is
        // the one thing left for the second export to object to.
        ASSERT_EQ(spust({WB_NETTRAIN_CLI, "export", "--arduino", k, k_koeficienty}).status, 0);
        const std::string odkaz = k + "/" + p.odkaz;
        // Moves the real file or folder outside, so the link leads to what the export expects to
        // find there. A name that doesn't exist yet is skipped, and its target is created by the
        // write below.
        if (::access(odkaz.c_str(), F_OK) == 0) {
            ASSERT_EQ(std::rename(odkaz.c_str(), venku.c_str()), 0);
        }
        // The file that would suffer if the link were followed. For a folder it is one the export
        // writes inside it, for a file the target itself.
        const std::string kontrola =
            p.slozka ? venku + "/" + (p.odkaz == "src" ? "rozpoznavac.c" : "RozpoznavacSerial.ino") : venku;
        ASSERT_TRUE(wbtest::writeFile(kontrola, "uživatelův soubor\n"));
        ASSERT_EQ(::symlink(venku.c_str(), odkaz.c_str()), 0);
        const wbtest::RunResult r =
            spust({WB_NETTRAIN_CLI, "export", "--arduino", k, "--profile", "int8", k_koeficienty});
        EXPECT_EQ(r.status, 2) << r.out;
        // The message has to name the link, the path the user can remove, and not where it leads.
        EXPECT_TRUE(obsahuje(r.out, "„" + odkaz + "“ je odkaz, knihovna jím nepíše")) << r.out;
        EXPECT_EQ(wbtest::readFile(kontrola), "uživatelův soubor\n");
        // The second export asked for int8, a word the first one's description lacks. Its absence
        // shows that even a file away from the link wasn't rewritten, so the refusal comes before
        // the first write.
        EXPECT_FALSE(obsahuje(wbtest::readFile(k + "/library.properties"), "int8")) << "nothing written";
    }
}

// A file the user changed since the last export is kept as NAME~; what the
// last export wrote and nobody touched is replaced without a copy.
TEST_F(Arduino, AnEditedFileIsKeptBeforeItIsReplaced) {
    const std::string k = *slozka_ / "upravy";
    ASSERT_EQ(spust({WB_NETTRAIN_CLI, "export", "--arduino", k, k_koeficienty}).status, 0);
    const std::string priklad = k + "/examples/RozpoznavacSerial/RozpoznavacSerial.ino";
    // The original text with one line added, so the file differs from what the export recorded but
    // is still a sketch a user could have.
    const std::string upraveny = wbtest::readFile(priklad) + "// můj řádek\n";
    ASSERT_TRUE(wbtest::writeFile(priklad, upraveny));

    // Another profile is chosen so that this export has two kinds of work: a sketch the user
    // edited and a weights file that changes although nobody touched it.
    wbtest::RunResult r = spust({WB_NETTRAIN_CLI, "export", "--arduino", k, "--profile", "int8", k_koeficienty});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(obsahuje(
        r.out, "„" + priklad + "“ se liší od toho, co sem zapsal minulý export: ponechán jako „" + priklad + "~“"))
        << r.out;
    EXPECT_EQ(wbtest::readFile(priklad + "~"), upraveny);
    // Compared with the suite's avr export although this one is int8: the example's text doesn't
    // depend on the profile.
    EXPECT_EQ(wbtest::readFile(priklad), wbtest::readFile(*slozka_ / "avr/Rozpoznavac/examples/RozpoznavacSerial/"
                                                                     "RozpoznavacSerial.ino"));
    // The weights changed with the profile, but were the export's own: no copy.
    EXPECT_NE(::access((k + "/src/rozpoznavac_vahy.h~").c_str(), F_OK), 0);
    // The first and the last mention are at the same place, so there is just one: the edited
    // sketch is the only file kept.
    EXPECT_EQ(r.out.find("ponechán jako"), r.out.rfind("ponechán jako")) << r.out;

    // A file the folder held before any export is kept too.
    const std::string cizi = *slozka_ / "cizi";
    ASSERT_EQ(::mkdir(cizi.c_str(), 0700), 0);
    // There is no record of an earlier export here, so nothing shows that this file came from one,
    // and it must be treated as the user's.
    ASSERT_TRUE(wbtest::writeFile(cizi + "/library.properties", "name=Moje\n"));
    r = spust({WB_NETTRAIN_CLI, "export", "--arduino", cizi, k_koeficienty});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(wbtest::readFile(cizi + "/library.properties~"), "name=Moje\n");
    // Run again, nothing is kept: the files are the export's.
    r = spust({WB_NETTRAIN_CLI, "export", "--arduino", cizi, "--profile", "int16", k_koeficienty});
    ASSERT_EQ(r.status, 0) << r.out;
    // The profile changed again, so there were files to replace. Those written a moment ago must
    // be recognised as the export's own.
    EXPECT_FALSE(obsahuje(r.out, "ponechán jako")) << r.out;
}

// The README's block whose first line starts with `zacatek`, unindented, or
// its fenced block (```cpp) after a line starting with `zacatek`.
std::string blokReadme(const std::string& zacatek) {
    std::istringstream in(wbtest::readFile(WB_SOURCE_DIR "/README.md"));
    std::string r, blok;
    // The reader's state. uvnitr means inside an indented block, poNadpisu after the introducing
    // line while waiting for the opening fence, ohrazeny inside the fence. ohrazeny is tested
    // first because poNadpisu stays set once the fence has opened.
    bool uvnitr = false, ohrazeny = false, poNadpisu = false;
    while (std::getline(in, r)) {
        if (ohrazeny) {
            if (r.rfind("```", 0) == 0) return blok;
            blok += r + "\n";
        } else if (poNadpisu) {
            if (r.rfind("```", 0) == 0) ohrazeny = true;
        } else if (uvnitr) {
            // An indented block ends at the first line without four leading spaces, an empty line
            // included, so a command block in the README must not have blank lines in it.
            if (r.rfind("    ", 0) != 0) return blok;
            blok += r.substr(4) + "\n";
        } else if (r.rfind("    " + zacatek, 0) == 0) {
            uvnitr = true;
            blok = r.substr(4) + "\n";
        } else if (r.rfind(zacatek, 0) == 0) {
            poNadpisu = true;
        }
    }
    // An indented block may run to the end of the file. A fence that is never closed, or a start
    // that isn't found, gives an empty string, which the callers catch by looking for a word they
    // expect in the block.
    return uvnitr ? blok : "";
}

void nahrad(std::string& text, const std::string& co, const std::string& cim) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text isn't replaced again: "a" to "aa" ends after one step for each original "a". The
    // searched text must not be empty, since it would be found at every position and the loop
    // would not end.
    for (std::size_t i = text.find(co); i != std::string::npos; i = text.find(co, i + cim.size()))
        text.replace(i, co.size(), cim);
}

// An Intel HEX file's bytes by address.
std::map<unsigned, unsigned char> cteniHex(const std::string& soubor) {
    std::map<unsigned, unsigned char> b;
    std::istringstream in(wbtest::readFile(soubor));
    unsigned zaklad = 0;
    for (std::string r; std::getline(in, r);) {
        // A record with no data is a colon and ten hex digits, so 11 characters are the least that
        // can be decoded without reading past the end.
        if (r.size() < 11 || r[0] != ':') continue;
        const auto bajt = [&](std::size_t i) { return static_cast<unsigned>(std::stoul(r.substr(i, 2), nullptr, 16)); };
        // Positions count characters, with the colon at 0. In ":10010000..." the length is 0x10 =
        // 16 bytes, the address 0x0100 and the type 00; the data starts at character 9.
        const unsigned n = bajt(1), adresa = bajt(3) << 8 | bajt(5), typ = bajt(7);
        // A type 2 record moves the base for the records after it. Its value counts units of 16
        // bytes, so 1000 in hex gives the base 0x10000. Records that aren't type 0 add no bytes.
        if (typ == 2) zaklad = (bajt(9) << 8 | bajt(11)) << 4;
        if (typ != 0) continue;
        for (unsigned i = 0; i < n; ++i) b[zaklad + adresa + i] = static_cast<unsigned char>(bajt(9 + 2 * i));
    }
    return b;
}

// The Uno's boot loader as avrdude -c arduino talks to it (STK500 version 1)
// on a pseudo-terminal of its own: an ATmega328P's signature, and a flash
// that keeps what is written.
class Zavadec {
public:
    // If the terminal can't be set up, the constructor returns early with an empty name and no
    // thread, so a caller must check jmeno() before using the object. The thread is started last,
    // when the descriptors it uses are set.
    Zavadec() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        jmeno_ = ::ptsname(master_);
        // The slave stays open, raw, so the line keeps its settings between avrdude's opens.
        slave_ = ::open(jmeno_.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        // Without raw mode the terminal would echo bytes, translate line ends and hold input back
        // until a newline, and any of these would spoil a binary protocol.
        if (slave_ >= 0 && ::tcgetattr(slave_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slave_, TCSANOW, &t);
        }
        vlakno_ = std::thread([this] { obsluhuj(); });
    }
    ~Zavadec() {
        // The thread goes first: it polls and reads master_, so closing the descriptor under it
        // could make it use a closed or reused number.
        zastav();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    const std::string& jmeno() const { return jmeno_; }
    // What was flashed, once the boot loader is stopped.
    const std::map<unsigned, unsigned char>& zastavAVrat() {
        // The thread is joined before the map is handed out, so nobody writes to it while the
        // caller reads. The reference is valid only as long as this object lives.
        zastav();
        return flash_;
    }

private:
    void zastav() {
        // Can be called repeatedly: after the first join the thread is no longer joinable, so the
        // destructor's call does nothing more. The wait is short because the thread looks at
        // konec_ at least after every 20 ms poll.
        konec_ = true;
        if (vlakno_.joinable()) vlakno_.join();
    }

    bool cti(std::string& buf, std::size_t n) {
        // Waits until buf holds n bytes, for at most 100 polls of 20 ms, about two seconds. On
        // false, whatever arrived stays in buf, so the caller can try again without losing the
        // start of a command. More than n bytes may arrive at once; the surplus is the beginning
        // of the next command.
        for (int i = 0; buf.size() < n && i < 100 && !konec_; ++i) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char b[4096];
            const ssize_t k = ::read(master_, b, sizeof b);
            if (k > 0) buf.append(b, static_cast<std::size_t>(k));
        }
        return buf.size() >= n;
    }
    void posli(const std::string& s) {
        std::size_t hotovo = 0;
        while (hotovo < s.size()) {
            // A write may take only part of the data, so the rest is sent in further rounds. On an
            // error the reply is abandoned and the other side runs into its own timeout.
            const ssize_t k = ::write(master_, s.data() + hotovo, s.size() - hotovo);
            if (k <= 0) return;
            hotovo += static_cast<std::size_t>(k);
        }
    }
    void obsluhuj() {
        std::string buf;
        const std::string ok = "\x14\x10";
        // The full length of each command of fixed size, counting its first byte and the closing
        // one. The page commands are absent because the length of a written page is in the command
        // itself; they are handled separately below.
        const std::map<unsigned char, std::size_t> delky = {{0x30, 2}, {0x41, 3}, {0x42, 22}, {0x45, 7}, {0x50, 2},
                                                            {0x51, 2}, {0x52, 2}, {0x75, 2},  {0x55, 4}, {0x56, 6}};
        unsigned adresa = 0;
        while (!konec_) {
            // The first byte is only looked at. A command is erased from buf after all of it has
            // arrived, so each "continue" on a short read comes back to the same command with its
            // bytes intact.
            if (!cti(buf, 1)) continue;
            const unsigned char c = static_cast<unsigned char>(buf[0]);
            if (const auto d = delky.find(c); d != delky.end()) {
                if (!cti(buf, d->second)) continue;
                const std::string prikaz = buf.substr(0, d->second);
                buf.erase(0, d->second);
                // Parameter 0x80 is answered with 2 and every other with 4, placed between the two
                // bytes that open and close a reply.
                if (c == 0x41) posli(std::string("\x14") + static_cast<char>(prikaz[1] == '\x80' ? 2 : 4) + "\x10");
                else if (c == 0x75) posli("\x14\x1e\x95\x0f\x10");
                else if (c == 0x56) posli(std::string("\x14\x00\x10", 3));
                else {
                    // The address comes low byte first and counts 16-bit words, hence the
                    // doubling: the bytes 40 00 in hex are word 64, byte 128. It holds until the
                    // next such command; the page commands don't advance it.
                    if (c == 0x55)
                        adresa =
                            (static_cast<unsigned char>(prikaz[1]) | static_cast<unsigned char>(prikaz[2]) << 8) * 2u;
                    posli(ok);
                }
            } else if (c == 0x64 || c == 0x74) {
                if (!cti(buf, 4)) continue;
                // Unlike the address, the length has its high byte first: 00 80 in hex is a page
                // of 128 bytes.
                const std::size_t n = static_cast<unsigned char>(buf[1]) << 8 | static_cast<unsigned char>(buf[2]);
                if (c == 0x64) {
                    // Four bytes of header, n of data and the closing byte: 133 for a page of 128.
                    // The data starts at index 4.
                    if (!cti(buf, 5 + n)) continue;
                    for (std::size_t i = 0; i < n; ++i) flash_[adresa + i] = static_cast<unsigned char>(buf[4 + i]);
                    buf.erase(0, 5 + n);
                    posli(ok);
                } else {
                    if (!cti(buf, 5)) continue;
                    buf.erase(0, 5);
                    std::string stranka = "\x14";
                    for (std::size_t i = 0; i < n; ++i) {
                        // A byte that was not written reads as 0xff, the state of erased flash.
                        // avrdude compares what it reads back with what it sent, so the reply must
                        // hold exactly n bytes between its two marks.
                        const auto b = flash_.find(static_cast<unsigned>(adresa + i));
                        stranka += static_cast<char>(b == flash_.end() ? 0xff : b->second);
                    }
                    posli(stranka + "\x10");
                }
            } else {
                // An unknown byte is dropped alone, so after noise on the line the reader finds
                // the next command one byte at a time.
                buf.erase(0, 1);
            }
        }
    }

    // -1 means not open; the destructor relies on it when the constructor gave up halfway.
    int master_ = -1, slave_ = -1;
    std::string jmeno_;
    std::map<unsigned, unsigned char> flash_;
    // Atomic because the test's thread sets it while the boot loader's thread is reading it.
    std::atomic<bool> konec_{false};
    std::thread vlakno_;
};

// The README's commands as written: make the build folder, export, build,
// find the .hex; flash it with the avrdude line; zip the library for the
// IDE. Only HOME, the build folder, the program's path and the port differ.
TEST_F(Arduino, TheReadmeCommandsRunAsWritten) {
    // A home of its own, so that the "~" in the README's commands leads into the temporary folder
    // and not to the real user's libraries.
    const std::string domov = *slozka_ / "domov", sestaveni = *slozka_ / "readme-build";
    // The block is taken by value, so the caller keeps the README's text for its failure message.
    // "sh -e" stops at the first failing command; without it only the last one's status would
    // count.
    const auto spustBlok = [&](std::string blok) {
        nahrad(blok, "build/cli/nettrain-cli", WB_NETTRAIN_CLI);
        nahrad(blok, "/tmp/rozpoznavac", sestaveni);
        wbtest::RunOptions o;
        o.mergeErr = true;
        o.folder = WB_SOURCE_DIR;
        return wbtest::run({"sh", "-e", "-c", "HOME='" + domov + "'; export HOME\n" + blok}, o);
    };
    // Only the home is created here. The build folder is left to the README's own commands, which
    // are meant to work without it.
    ASSERT_EQ(::mkdir(domov.c_str(), 0700), 0);
    std::string blok = blokReadme("mkdir -p ~/Arduino/libraries");
    ASSERT_NE(blok.find("arduino-builder"), std::string::npos) << blok;
    wbtest::RunResult r = spustBlok(blok);
    ASSERT_EQ(r.status, 0) << blok << r.out;
    const std::string hex = sestaveni + "/RozpoznavacSerial.ino.hex";
    ASSERT_EQ(::access(hex.c_str(), R_OK), 0);

    blok = blokReadme("avrdude -p m328p -c arduino -P /dev/ttyACM0 -U flash:w:/tmp/rozpoznavac/");
    ASSERT_NE(blok.find("/dev/ttyACM0"), std::string::npos) << blok;
    {
        Zavadec z;
        ASSERT_FALSE(z.jmeno().empty());
        // Replaced here and not in spustBlok, because the terminal's name is known only once the
        // boot loader exists.
        nahrad(blok, "/dev/ttyACM0", z.jmeno());
        r = spustBlok(blok);
        EXPECT_EQ(r.status, 0) << blok << r.out;
        // This line comes from avrdude after reading the flash back, so it covers the read command
        // too. The comparison below then checks the same bytes without relying on avrdude.
        EXPECT_NE(r.out.find("bytes of flash verified"), std::string::npos) << r.out;
        const std::map<unsigned, unsigned char>& flash = z.zastavAVrat();
        const std::map<unsigned, unsigned char> obsah = cteniHex(hex);
        // An empty or misread .hex would let the loop below pass without comparing anything.
        ASSERT_GT(obsah.size(), 1000u);
        for (const auto& [adresa, bajt] : obsah) {
            const auto f = flash.find(adresa);
            ASSERT_TRUE(f != flash.end() && f->second == bajt) << "flash byte " << adresa;
        }
        // Beyond the hex, only the erased value avrdude pads a page with.
        for (const auto& [adresa, bajt] : flash) {
            if (!obsah.count(adresa)) {
                ASSERT_EQ(bajt, 0xff) << "flash byte " << adresa;
            }
        }
    }

    // Depends on the first block, which put the library under this same home. The order of the
    // three blocks is the order a reader would follow.
    blok = blokReadme("cd ~/Arduino/libraries && zip -r");
    ASSERT_NE(blok.find("zip -r"), std::string::npos) << blok;
    r = spustBlok(blok);
    ASSERT_EQ(r.status, 0) << blok << r.out;
    const wbtest::RunResult seznam = spust({"unzip", "-l", domov + "/Rozpoznavac.zip"});
    ASSERT_EQ(seznam.status, 0) << seznam.out;
    for (const char* soubor : {"Rozpoznavac/library.properties", "Rozpoznavac/src/rozpoznavac_vahy.h",
                               "Rozpoznavac/examples/RozpoznavacRadky/RozpoznavacRadky.ino"})
        EXPECT_NE(seznam.out.find(soubor), std::string::npos) << seznam.out;
}

// The README's sketch to copy builds and says what the host computes.
TEST_F(Arduino, TheReadmeSketchSaysWhatTheHostComputes) {
    const std::string kod = blokReadme("A sketch to copy:");
    ASSERT_NE(kod.find("rozpoznavac_cislice"), std::string::npos) << kod;
    // The folder is called Kopie like the sketch, as the Arduino builder requires.
    const std::string slozka = *slozka_ / "Kopie";
    ASSERT_EQ(::mkdir(slozka.c_str(), 0700), 0);
    ASSERT_TRUE(wbtest::writeFile(slozka + "/Kopie.ino", kod));
    const std::string sestaveni = *slozka_ / "kopie-build";
    ASSERT_EQ(::mkdir(sestaveni.c_str(), 0700), 0);
    const wbtest::RunResult b = sestav(*slozka_ / "int8", "arduino:avr:uno", slozka + "/Kopie.ino", sestaveni);
    ASSERT_EQ(b.status, 0) << b.out;

    // Its picture from the code's row bytes, and the host's answer.
    const std::size_t od = kod.find('{'), do_ = kod.find('}', od);
    // Takes the text between the first pair of braces in the sketch, so the array of row bytes
    // must come before any other brace in the README's code.
    std::istringstream radky(kod.substr(od + 1, do_ - od - 1));
    bool pixely[88] = {};
    int r = 0;
    // stoul with base 16 accepts the 0x prefix and the spaces before it, so " 0x3E" gives 62 and
    // sets pixels 2 to 6 of its row. The r < 11 test stops before text after a trailing comma
    // would be converted.
    for (std::string x; std::getline(radky, x, ',') && r < 11; ++r) {
        const unsigned bajt = static_cast<unsigned>(std::stoul(x, nullptr, 16));
        for (int s = 0; s < 8; ++s) pixely[r * 8 + s] = bajt & (0x80u >> s);
    }
    ASSERT_EQ(r, 11);
    // int8 because the sketch was built above with the int8 library; another profile could give
    // different outputs for the same picture.
    const std::string o = VypocetProfilu(Profil::Int8, nactiVahy(k_koeficienty)).odpoved(pixely);
    int cislice = -1, aktivnich = 0;
    for (int i = 0; i < 10; ++i)
        if (o[static_cast<std::size_t>(i)] == '1') ++aktivnich, cislice = 9 - i;
    const std::string ocekavano =
        "Profil int8\r\n" + o + "\r\n" + (aktivnich == 1 ? std::to_string(cislice) : "nerozpoznáno") + "\r\n";

    // It speaks once, at start: the test listens from the first byte.
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_AVR, "--quiet", sestaveni + "/Kopie.ino.elf"}));
    const int fd = wbtest::openTerminal(sim.firstLine());
    ASSERT_GE(fd, 0);
    std::string text;
    // Stops as soon as as many bytes have come as are expected, or after 40 reads of 50 ms, about
    // two seconds.
    for (int i = 0; i < 40 && text.size() < ocekavano.size(); ++i) text += wbtest::readFor(fd, 4096, 50);
    ::close(fd);
    EXPECT_TRUE(obsahuje(text, o + "\r\n")) << text;
    // Searched in this direction so that what follows the answer counts too: from the answer on,
    // everything received must be part of the expected text, and an extra line or a different
    // digit fails. The profile line before the answer isn't compared.
    EXPECT_TRUE(obsahuje(ocekavano, text.substr(text.find(o)))) << text << "\nexpected\n" << ocekavano;
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

}  // namespace
