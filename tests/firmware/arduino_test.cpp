// The Arduino library of `nettrain-cli export --arduino`: built with
// Debian's Arduino builder and core for the boards users own, each example
// run on the simulated ATmega328P (mcu-avr) answers as the host does, and
// the export keeps what a user wrote in the library's folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/profily.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"
#include "trainer/CteniVah.h"

namespace {

const std::string k_vzory = WB_SOURCE_DIR "/data/Vzory.txt";
const std::string k_koeficienty = WB_SOURCE_DIR "/data/Koeficienty.txt";
const char* const k_profily[] = {"avr", "int8", "int16"};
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
    return spust({WB_ARDUINO_BUILDER, "-hardware", "/usr/share/arduino/hardware", "-hardware",
                  "/usr/share/arduino-builder", "-tools", "/usr/share/arduino-builder", "-tools", "/usr/bin", "-fqbn",
                  fqbn, "-build-path", sestaveni, "-libraries", knihovny, "-warnings", "all", "-prefs",
                  "compiler.cpp.extra_flags=-DDECIMAL_DIG=17", sketch});
}

Profil profilZNazvu(const std::string& n) {
    for (Profil p : k_vsechnyProfily)
        if (n == nazevProfilu(p)) return p;
    return Profil::Float;
}

class Arduino : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        slozka_ = new wbtest::TempDir("arduino_test");
        for (const char* profil : k_profily) {
            const std::string knihovny = *slozka_ / profil;
            ASSERT_EQ(::mkdir(knihovny.c_str(), 0700), 0);
            const wbtest::RunResult e = spust({WB_NETTRAIN_CLI, "export", "--arduino", knihovny + "/Rozpoznavac",
                                               "--profile", profil, k_koeficienty});
            ASSERT_EQ(e.status, 0) << e.out;
        }
    }
    static void TearDownTestSuite() { delete slozka_; }

    static std::string ino(const std::string& profil, const std::string& priklad) {
        return *slozka_ / profil + "/Rozpoznavac/examples/" + priklad + "/" + priklad + ".ino";
    }
    // The example built for the Uno, once per process.
    static std::string elf(const std::string& profil, const std::string& priklad) {
        const std::string sestaveni = *slozka_ / (profil + "-" + priklad);
        const std::string vysledek = sestaveni + "/" + priklad + ".ino.elf";
        if (::access(vysledek.c_str(), F_OK) == 0) return vysledek;
        EXPECT_EQ(::mkdir(sestaveni.c_str(), 0700), 0);
        const wbtest::RunResult b = sestav(*slozka_ / profil, "arduino:avr:uno", ino(profil, priklad), sestaveni);
        EXPECT_EQ(b.status, 0) << b.out;
        // Warning-free, the library and the sketch (the core has its own).
        EXPECT_FALSE(obsahuje(b.out, "/src/rozpoznavac.c:")) << b.out;
        EXPECT_FALSE(obsahuje(b.out, ".ino:")) << b.out;
        return vysledek;
    }

    static wbtest::TempDir* slozka_;
};
wbtest::TempDir* Arduino::slozka_ = nullptr;

TEST_F(Arduino, TheLibraryHoldsTheCoreTheWeightsAndDescriptionsThatTellItApart) {
    const std::string k = *slozka_ / "avr/Rozpoznavac";
    EXPECT_EQ(wbtest::readFile(k + "/src/rozpoznavac.c"), wbtest::readFile(WB_SOURCE_DIR "/firmware/rozpoznavac.c"));
    EXPECT_EQ(wbtest::readFile(k + "/src/rozpoznavac.h"), wbtest::readFile(WB_SOURCE_DIR "/firmware/rozpoznavac.h"));
    // The weights are what `export -o` writes for the profile.
    const std::string h = *slozka_ / "avr.h";
    ASSERT_EQ(spust({WB_NETTRAIN_CLI, "export", "--profile", "avr", k_koeficienty, "-o", h}).status, 0);
    EXPECT_EQ(wbtest::readFile(k + "/src/rozpoznavac_vahy.h"), wbtest::readFile(h));
    for (const char* profil : k_profily) {
        SCOPED_TRACE(profil);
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
        for (const char* pole : {"\nauthor=", "\nmaintainer="}) {
            const std::size_t od = vlastnosti.find(pole);
            ASSERT_NE(od, std::string::npos) << pole;
            const std::string hodnota = vlastnosti.substr(od + 1, vlastnosti.find('\n', od + 1) - od - 1);
            EXPECT_TRUE(obsahuje(hodnota, " <") && obsahuje(hodnota, "@") && hodnota.back() == '>') << hodnota;
        }
    }
}

TEST_F(Arduino, NameVersionAuthorAndLicenceAreTheUsers) {
    const std::string k = *slozka_ / "Síť pro Uno";
    const wbtest::RunResult e = spust({WB_NETTRAIN_CLI, "export", "--arduino", k, "--profile", "int8", "--version",
                                       "2.1", "--author", "Jana Nová <jana@example.org>", "--license", "MIT",
                                       k_koeficienty});
    ASSERT_EQ(e.status, 0) << e.out;
    const std::string vlastnosti = wbtest::readFile(k + "/library.properties");
    const std::string json = wbtest::readFile(k + "/library.json");
    EXPECT_TRUE(obsahuje(vlastnosti, "name=S__ pro Uno\n")) << vlastnosti;  // from the folder
    EXPECT_TRUE(obsahuje(vlastnosti, "version=2.1+")) << vlastnosti;
    EXPECT_TRUE(obsahuje(vlastnosti, "author=Jana Nová <jana@example.org>\n")) << vlastnosti;
    EXPECT_TRUE(obsahuje(vlastnosti, "maintainer=Jana Nová <jana@example.org>\n")) << vlastnosti;
    EXPECT_TRUE(obsahuje(json, "\"authors\": [{\"name\": \"Jana Nová\", \"email\": \"jana@example.org\"")) << json;
    EXPECT_TRUE(obsahuje(json, "\"license\": \"MIT\"")) << json;
    EXPECT_TRUE(obsahuje(e.out, "knihovna Arduino S__ pro Uno 2.1+")) << e.out;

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
                const std::string sestaveni = *slozka_ / (std::string(d.nazev) + "-" + profil + "-" + priklad);
                ASSERT_EQ(::mkdir(sestaveni.c_str(), 0700), 0);
                const wbtest::RunResult b = sestav(*slozka_ / profil, d.fqbn, ino(profil, priklad), sestaveni);
                EXPECT_EQ(b.status, 0) << b.out;
                // The builder's own figures, for the README.
                const std::size_t f = b.out.find("Sketch uses "), r = b.out.find("Global variables use ");
                ASSERT_TRUE(f != std::string::npos && r != std::string::npos) << b.out;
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
    EXPECT_NE(b.status, 0) << b.out;
    EXPECT_TRUE(obsahuje(b.out, "Rozpoznavac needs a chip with a hardware UART")) << b.out;
    EXPECT_FALSE(obsahuje(b.out, "'Serial' was not declared")) << b.out;
}

TEST_F(Arduino, TheSerialExampleAnswersAsTheHostUnderEachProfile) {
    for (const char* profil : k_profily) {
        SCOPED_TRACE(profil);
        wbtest::Process sim;
        ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", elf(profil, "RozpoznavacSerial")}));
        const wbtest::RunResult r =
            spust({WB_NETTRAIN_CLI, "verify", "--port", sim.firstLine(), "--profile", profil, k_koeficienty, k_vzory});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(obsahuje(r.out, "cíl běží tutéž síť")) << r.out;
        // Serial drops bytes without a word: the sketch cannot count them.
        EXPECT_TRUE(obsahuje(r.out, "chyb linky neznámé")) << r.out;
        EXPECT_TRUE(obsahuje(r.out, "Shoda: 100/100\n")) << r.out;
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
}

TEST_F(Arduino, ThePictureExampleSaysWhatTheHostCoreSays) {
    // The sketch's picture, and the host core's answer to it (mcu-sim from the same export).
    const std::string obrazek =
        "0000000000111110011000110100000100000001000000010000001100001110011110000111111000000000";
    wbtest::Process hostitel;
    ASSERT_TRUE(hostitel.start({WB_MCU_SIM}));
    const int h = wbtest::openTerminal(hostitel.firstLine());
    ASSERT_GE(h, 0);
    ASSERT_TRUE(wbtest::writeAll(h, obrazek));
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
        while (!wbtest::readFor(fd, 4096, 300).empty()) {
        }
        ASSERT_TRUE(wbtest::writeAll(fd, "\n"));
        std::string text;
        for (int i = 0; i < 50 && !obsahuje(text, "jako 2\r\n"); ++i) text += wbtest::readFor(fd, 4096, 100);
        ::close(fd);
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
        const VypocetProfilu hostitel(profilZNazvu(profil), nactiVahy(k_koeficienty));
        wbtest::Process sim;
        ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", elf(profil, "RozpoznavacRadky")}));
        const int fd = wbtest::openTerminal(sim.firstLine());
        ASSERT_GE(fd, 0);
        std::string prijato;
        const auto radek = [&]() {
            for (int i = 0; i < 100 && !obsahuje(prijato, "\r\n"); ++i) prijato += wbtest::readFor(fd, 1, 50);
            const std::size_t konec = prijato.find("\r\n");
            std::string r = konec == std::string::npos ? prijato : prijato.substr(0, konec);
            prijato = konec == std::string::npos ? "" : prijato.substr(konec + 2);
            return r;
        };
        // What it said at start went to a line nobody heard: an empty line asks
        // for it again. The profile from the call and, through the macro, how it computes.
        while (!wbtest::readFor(fd, 4096, 300).empty()) {
        }
        ASSERT_TRUE(wbtest::writeAll(fd, "\n"));
        std::string text;
        for (int i = 0; i < 40 && !obsahuje(text, "..######\r\n........\r\n"); ++i) text += radek() + "\r\n";
        const std::string jak = std::string(profil) == "avr" ? "float ve flash" : "celá čísla";
        EXPECT_TRUE(obsahuje(text, "Profil " + std::string(profil) + " (" + jak + ")\r\n")) << text;
        EXPECT_TRUE(obsahuje(text, "....##..\r\n...###..\r\n")) << text;
        const std::string vlastni = radek();
        EXPECT_EQ(vlastni.size(), 12u) << vlastni;
        ASSERT_TRUE(wbtest::writeAll(fd, "xx\n"));
        ASSERT_EQ(radek(), "? 22 hex číslic, řádek po řádku");
        int jednoznacnych = 0;
        for (const std::string& v : vzory) {
            std::string hex;
            bool pixely[88];
            for (int rad = 0; rad < 11; ++rad) {
                unsigned bajt = 0;
                for (int s = 0; s < 8; ++s) {
                    pixely[rad * 8 + s] = v[static_cast<std::size_t>(rad * 8 + s)] == '1';
                    if (pixely[rad * 8 + s]) bajt |= 0x80u >> s;
                }
                char b[3];
                std::snprintf(b, sizeof b, "%02X", bajt);
                hex += b;
            }
            const std::string o = hostitel.odpoved(pixely);
            int cislice = -1, aktivnich = 0;
            for (int i = 0; i < 10; ++i)
                if (o[static_cast<std::size_t>(i)] == '1') ++aktivnich, cislice = 9 - i;
            if (aktivnich != 1) cislice = -1;
            jednoznacnych += cislice >= 0;
            ASSERT_TRUE(wbtest::writeAll(fd, hex + "\r\n"));
            ASSERT_EQ(radek(), o + " " + std::to_string(cislice)) << v;
        }
        EXPECT_GT(jednoznacnych, 90);
        ::close(fd);
        EXPECT_EQ(sim.stop(SIGTERM), 0);

    }
}

TEST_F(Arduino, ExportRefusesWhatCannotBeALibrary) {
    ASSERT_TRUE(wbtest::writeFile(*slozka_ / "soubor", "x"));
    ASSERT_EQ(::symlink((*slozka_ / "nikde/K").c_str(), (*slozka_ / "visi").c_str()), 0);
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
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_TRUE(obsahuje(r.out, p.zprava)) << r.out;
    }
    EXPECT_NE(::access((*slozka_ / "f").c_str(), F_OK), 0) << "nothing written";
    EXPECT_NE(::access((*slozka_ / "f.h").c_str(), F_OK), 0) << "nothing written";
}

// A link inside the folder is never written through: at src, at an example's
// folder, at a file. Nothing is written, the link's target stays as it was.
TEST_F(Arduino, ExportNeverWritesThroughALinkInsideTheFolder) {
    struct {
        const char* nazev;
        std::string odkaz;  // inside the library
        bool slozka;        // the target is a folder
    } const pripady[] = {
        {"src", "src", true},
        {"an example", "examples/RozpoznavacSerial", true},
        {"a file", "src/rozpoznavac_vahy.h", false},
        {"the record", ".rozpoznavac_export", false},
    };
    int n = 0;
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.nazev);
        const std::string k = *slozka_ / ("odkaz" + std::to_string(++n));
        const std::string venku = *slozka_ / ("venku" + std::to_string(n));
        ASSERT_EQ(spust({WB_NETTRAIN_CLI, "export", "--arduino", k, k_koeficienty}).status, 0);
        const std::string odkaz = k + "/" + p.odkaz;
        ASSERT_EQ(std::rename(odkaz.c_str(), venku.c_str()), 0);
        const std::string kontrola = p.slozka ? venku + "/" + (p.odkaz == "src" ? "rozpoznavac.c" : "RozpoznavacSerial.ino")
                                              : venku;
        ASSERT_TRUE(wbtest::writeFile(kontrola, "uživatelův soubor\n"));
        ASSERT_EQ(::symlink(venku.c_str(), odkaz.c_str()), 0);
        const wbtest::RunResult r = spust({WB_NETTRAIN_CLI, "export", "--arduino", k, "--profile", "int8",
                                           k_koeficienty});
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_TRUE(obsahuje(r.out, "„" + odkaz + "“ je odkaz, knihovna jím nepíše")) << r.out;
        EXPECT_EQ(wbtest::readFile(kontrola), "uživatelův soubor\n");
        EXPECT_FALSE(obsahuje(wbtest::readFile(k + "/library.properties"), "int8")) << "nothing written";
    }
}

// A file the user changed since the last export is kept as NAME~; what the
// last export wrote and nobody touched is replaced without a copy.
TEST_F(Arduino, AnEditedFileIsKeptBeforeItIsReplaced) {
    const std::string k = *slozka_ / "upravy";
    ASSERT_EQ(spust({WB_NETTRAIN_CLI, "export", "--arduino", k, k_koeficienty}).status, 0);
    const std::string priklad = k + "/examples/RozpoznavacSerial/RozpoznavacSerial.ino";
    const std::string upraveny = wbtest::readFile(priklad) + "// můj řádek\n";
    ASSERT_TRUE(wbtest::writeFile(priklad, upraveny));

    wbtest::RunResult r = spust({WB_NETTRAIN_CLI, "export", "--arduino", k, "--profile", "int8", k_koeficienty});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(obsahuje(r.out, "„" + priklad + "“ se liší od toho, co sem zapsal minulý export: ponechán jako „" +
                                    priklad + "~“"))
        << r.out;
    EXPECT_EQ(wbtest::readFile(priklad + "~"), upraveny);
    EXPECT_EQ(wbtest::readFile(priklad), wbtest::readFile(*slozka_ / "avr/Rozpoznavac/examples/RozpoznavacSerial/"
                                                                     "RozpoznavacSerial.ino"));
    // The weights changed with the profile, but were the export's own: no copy.
    EXPECT_NE(::access((k + "/src/rozpoznavac_vahy.h~").c_str(), F_OK), 0);
    EXPECT_EQ(r.out.find("ponechán jako"), r.out.rfind("ponechán jako")) << r.out;

    // A file the folder held before any export is kept too.
    const std::string cizi = *slozka_ / "cizi";
    ASSERT_EQ(::mkdir(cizi.c_str(), 0700), 0);
    ASSERT_TRUE(wbtest::writeFile(cizi + "/library.properties", "name=Moje\n"));
    r = spust({WB_NETTRAIN_CLI, "export", "--arduino", cizi, k_koeficienty});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(wbtest::readFile(cizi + "/library.properties~"), "name=Moje\n");
    // Run again, nothing is kept: the files are the export's.
    r = spust({WB_NETTRAIN_CLI, "export", "--arduino", cizi, "--profile", "int16", k_koeficienty});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(obsahuje(r.out, "ponechán jako")) << r.out;
}

}  // namespace
