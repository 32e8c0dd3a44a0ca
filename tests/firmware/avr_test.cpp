// The ATmega328P firmware of each profile on the simulated chip, in process
// (avr_cip) and as mcu-avr on a pseudo-terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sim/avr_cip.h"
#include "target/profily.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

const std::string k_vzory = WB_SOURCE_DIR "/data/Vzory.txt";
constexpr std::uint64_t k_ms = AVR_CIP_FREKVENCE / 1000;

std::string nahodnyObrazek(std::mt19937& g) {
    std::string s;
    const unsigned hustota = g() % 100;
    for (int p = 0; p < 88; ++p) s += g() % 100 < hustota ? '1' : '0';
    return s;
}

std::vector<std::string> obrazky() {
    std::vector<std::string> o = wbtest::readLines(k_vzory);
    std::mt19937 g(8);
    for (int i = 0; i < 150; ++i) o.push_back(nahodnyObrazek(g));
    o.push_back(std::string(88, '1'));
    o.push_back(std::string(44, '1') + std::string(44, '0'));
    return o;
}

class Cip {
public:
    explicit Cip(const std::string& elf) {
        char chyba[256] = "";
        c_ = avr_cip_otevri(elf.c_str(), chyba, sizeof chyba);
        EXPECT_NE(c_, nullptr) << chyba;
    }
    ~Cip() { avr_cip_zavri(c_); }
    Cip(const Cip&) = delete;
    Cip& operator=(const Cip&) = delete;
    explicit operator bool() const { return c_ != nullptr; }

    void posli(const std::string& bajty) {
        ASSERT_EQ(avr_cip_prijmi(c_, reinterpret_cast<const unsigned char*>(bajty.data()), bajty.size()), bajty.size());
    }
    // Runs until `pocet` bytes came back or `ms` of simulated time passed.
    std::string cti(std::size_t pocet, std::uint64_t ms) {
        const std::uint64_t konec = avr_cip_cyklus(c_) + ms * k_ms;
        while (prijato_.size() < pocet && avr_cip_cyklus(c_) < konec) {
            EXPECT_EQ(avr_cip_bez(c_, avr_cip_cyklus(c_) + k_ms / 4), 0) << avr_cip_stav(c_);
            unsigned char b[64];
            prijato_.append(reinterpret_cast<char*>(b), avr_cip_odeslane(c_, b, sizeof b));
        }
        const std::string s = prijato_.substr(0, std::min(pocet, prijato_.size()));
        prijato_.erase(0, s.size());
        return s;
    }
    AvrCip* c() { return c_; }

private:
    AvrCip* c_ = nullptr;
    std::string prijato_;
};

std::vector<std::string> slova(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> v;
    for (std::string s; in >> s;) v.push_back(s);
    return v;
}

// avr-gcc with the firmware's flags and `navic`; its status and output.
wbtest::RunResult avrGcc(const std::vector<std::string>& navic) {
    std::vector<std::string> argv = {WB_AVR_GCC};
    for (const std::string& s : slova(WB_AVR_PRIZNAKY)) argv.push_back(s);
    argv.insert(argv.end(), navic.begin(), navic.end());
    wbtest::RunOptions o;
    o.mergeErr = true;
    return wbtest::run(argv, o);
}

// What the firmware built from the bundled export under `profil` answers to
// the query byte.
std::string odpovedNaDotaz(Profil profil, const char* chyby = "0000") {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", hlavickaProfilu(profil, nactiVahy(WB_KOEFICIENTY)).kontrola);
    return "?" + std::string(nazevProfilu(profil)) + " " + hex + " " + chyby + "\n";
}

std::string odpovedInt8(const SitInt8& q, const std::string& obrazek) {
    bool pixely[88];
    for (int p = 0; p < 88; ++p) pixely[p] = obrazek[p] == '1';
    return std::string(vypocetInt8(q, pixely).odpoved, 10);
}

struct Profil_ {
    const char* nazev;
    const char* elf;
};
// Test names and failures show the profile, not the struct's bytes.
void PrintTo(const Profil_& p, std::ostream* os) { *os << p.nazev; }

class AvrFirmware : public ::testing::TestWithParam<Profil_> {};

// Every answer of the chip is the one the host computes for that profile,
// and each comes with its cycle count.
TEST_P(AvrFirmware, AnswersAsTheHostComputesForItsProfile) {
    Cip cip(GetParam().elf);
    ASSERT_TRUE(cip);
    const std::vector<std::string> o = obrazky();
    Profil profil;
    ASSERT_TRUE(profilZNazvu(GetParam().nazev, profil));
    const VypocetProfilu hostitel(profil, nactiVahy(WB_KOEFICIENTY));
    std::vector<std::string> ocekavane;
    for (const std::string& s : o) {
        bool pixely[88];
        for (int p = 0; p < 88; ++p) pixely[p] = s[p] == '1';
        ocekavane.push_back(hostitel.odpoved(pixely));
    }
    for (std::size_t n = 0; n < o.size(); ++n) {
        cip.posli(o[n]);
        ASSERT_EQ(cip.cti(10, 300), ocekavane[n]) << "picture " << n << ": " << o[n];
        std::uint64_t cyklu = 0;
        ASSERT_TRUE(avr_cip_mereni(cip.c(), &cyklu)) << "picture " << n;
        EXPECT_GT(cyklu, 1000u);
        // The LED stays as each answer leaves it: seen, not a flash of a millisecond.
        EXPECT_EQ(avr_cip_led(cip.c()), n % 2 == 0) << "picture " << n;
    }
    EXPECT_EQ(cip.cti(1, 50), "") << "ten bytes per frame";
}

// The query byte: the profile and the checksum of the weights as the host
// computes them from the export; a frame half received is dropped by it.
TEST_P(AvrFirmware, AnswersTheQueryAndStartsAFrameAfresh) {
    Cip cip(GetParam().elf);
    ASSERT_TRUE(cip);
    Profil profil;
    ASSERT_TRUE(profilZNazvu(GetParam().nazev, profil));
    const std::string odpoved = odpovedNaDotaz(profil);
    const std::string obrazek = wbtest::readLines(k_vzory)[7].substr(0, 88);
    cip.posli(obrazek);
    const std::string sedm = cip.cti(10, 300);
    ASSERT_EQ(sedm.size(), 10u);
    std::uint64_t cyklu = 0;
    ASSERT_TRUE(avr_cip_mereni(cip.c(), &cyklu));
    cip.posli(obrazek.substr(0, 50) + "?");
    EXPECT_EQ(cip.cti(odpoved.size() + 1, 300), odpoved);
    EXPECT_FALSE(avr_cip_mereni(cip.c(), &cyklu)) << "a query is no answer to measure";
    cip.posli(obrazek);
    EXPECT_EQ(cip.cti(11, 300), sedm);
}

// As the core's frame reader: junk is ignored, a frame may be split, and one
// left unfinished for a second is dropped.
TEST_P(AvrFirmware, ReadsFramesAsTheCoreDoes) {
    Cip cip(GetParam().elf);
    ASSERT_TRUE(cip);
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    cip.posli(vzory[3]);
    const std::string tri = cip.cti(10, 300);
    ASSERT_EQ(tri.size(), 10u);

    std::string sum;
    for (char c : vzory[3]) sum += std::string("\r\n 2a\xff", 6) + c;
    cip.posli(sum);
    EXPECT_EQ(cip.cti(10, 1000), tri) << "junk between the pixels";

    cip.posli(vzory[3].substr(0, 40));
    EXPECT_EQ(cip.cti(1, 200), "");
    cip.posli(vzory[3].substr(40));
    EXPECT_EQ(cip.cti(10, 300), tri) << "a frame in two parts";

    cip.posli(std::string(30, '1'));
    EXPECT_EQ(cip.cti(1, 1300), "") << "the unfinished frame waits";
    cip.posli(vzory[3]);
    EXPECT_EQ(cip.cti(10, 300), tri) << "after a second the partial frame is gone";
}

INSTANTIATE_TEST_SUITE_P(Profily, AvrFirmware,
                         ::testing::Values(Profil_{"avr", WB_AVR_ELF_AVR}, Profil_{"int8", WB_AVR_ELF_INT8},
                                           Profil_{"int16", WB_AVR_ELF_INT16}),
                         [](const auto& i) { return std::string(i.param.nazev); });

TEST(AvrInt8, HasNoFloatingPointCode) {
    for (const char* elf : {WB_AVR_ELF_INT8, WB_AVR_ELF_INT16}) {
        const wbtest::RunResult nm = wbtest::run({"avr-nm", elf});
        ASSERT_EQ(nm.status, 0) << nm.err;
        const std::string& symboly = nm.out;
        ASSERT_NE(symboly.find(" T main"), std::string::npos) << symboly;
        for (const char* f : {"__addsf3", "__mulsf3", "__divsf3", "__fixsfsi", "__floatsisf", "__gesf2", "__ltsf2"})
            EXPECT_EQ(symboly.find(f), std::string::npos) << elf << ": " << f;
    }
    const std::string floatSymboly = wbtest::run({"avr-nm", WB_AVR_ELF_AVR}).out;
    EXPECT_NE(floatSymboly.find("__addsf3"), std::string::npos) << "the check would see float code";
}

// mcu-avr on a pseudo-terminal: the path first, answers at the line's pace,
// one report per answer on stderr.
TEST(McuAvr, ServesThePseudoTerminalInRealTimeAndFast) {
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    const SitInt8 q = kvantujInt8(nactiVahy(WB_KOEFICIENTY));
    for (const char* rezim : {"", "--fast"}) {
        wbtest::TempDir slozka("mcu_avr_test");
        wbtest::Process sim;
        ASSERT_TRUE(sim.start(
            {"sh", "-c",
             std::string("exec ") + WB_MCU_AVR + " " + rezim + " " + WB_AVR_ELF_INT8 + " 2>" + (slozka / "stderr")}));
        ASSERT_EQ(sim.firstLine().rfind("/dev/", 0), 0u) << sim.firstLine();
        const int fd = wbtest::openTerminal(sim.firstLine());
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(wbtest::writeAll(fd, vzory[i].substr(0, 88)));
            EXPECT_EQ(wbtest::readFor(fd, 10, 3000), odpovedInt8(q, vzory[i])) << rezim << " line " << i;
        }
        close(fd);
        EXPECT_EQ(sim.stop(SIGTERM), 0);
        const std::string zpravy = wbtest::readFile(slozka / "stderr");
        for (int i = 0; i < 3; ++i) {
            const std::string r = "mcu-avr: answer " + std::to_string(i + 1) + ": " + odpovedInt8(q, vzory[i]) + " in ";
            EXPECT_NE(zpravy.find(r), std::string::npos) << rezim << "\n" << zpravy;
        }
        EXPECT_NE(zpravy.find(" cycles ("), std::string::npos) << zpravy;
    }
}

TEST(McuAvr, CommandLine) {
    wbtest::TempDir slozka("mcu_avr_test");
    ASSERT_TRUE(wbtest::writeFile(slozka / "ne.elf", "not an ELF file"));
    struct Pripad {
        std::vector<std::string> argv;
        int status;
        const char* text;
    } pripady[] = {
        {{WB_MCU_AVR}, 2, "usage: mcu-avr"},
        {{WB_MCU_AVR, "--rychle", WB_AVR_ELF_INT8}, 2, "usage: mcu-avr"},
        {{WB_MCU_AVR, WB_AVR_ELF_INT8, WB_AVR_ELF_AVR}, 2, "usage: mcu-avr"},
        {{WB_MCU_AVR, "--help"}, 0, "--fast"},
    };
    wbtest::RunOptions celyVystup;
    celyVystup.mergeErr = true;
    for (const Pripad& p : pripady) {
        const wbtest::RunResult r = wbtest::run(p.argv, celyVystup);
        EXPECT_EQ(r.status, p.status) << p.argv.back() << "\n" << r.out;
        EXPECT_NE(r.out.find(p.text), std::string::npos) << r.out;
    }
}

// The ELF's section header `i` with its type, offset and size replaced.
std::string sPoskozenouSekci(std::string elf, unsigned i, std::uint32_t typ, std::uint32_t offset,
                             std::uint32_t velikost) {
    std::uint32_t shoff;
    std::memcpy(&shoff, elf.data() + 32, 4);
    const std::size_t h = shoff + i * 40u;
    EXPECT_LE(h + 40, elf.size());
    std::memcpy(&elf[h + 4], &typ, 4);
    std::memcpy(&elf[h + 16], &offset, 4);
    std::memcpy(&elf[h + 20], &velikost, 4);
    return elf;
}

// The index of the ELF's section named `nazev`.
unsigned indexSekce(const std::string& elf, const std::string& nazev) {
    std::uint32_t shoff = 0, jmena = 0, jmeno = 0;
    std::uint16_t pocet = 0, tabulka = 0;
    std::memcpy(&shoff, elf.data() + 32, 4);
    std::memcpy(&pocet, elf.data() + 48, 2);
    std::memcpy(&tabulka, elf.data() + 50, 2);
    std::memcpy(&jmena, elf.data() + shoff + tabulka * 40u + 16, 4);
    for (unsigned i = 0; i < pocet; ++i) {
        std::memcpy(&jmeno, elf.data() + shoff + i * 40u, 4);
        if (elf.compare(jmena + jmeno, nazev.size() + 1, nazev.c_str(), nazev.size() + 1) == 0) return i;
    }
    ADD_FAILURE() << "no section " << nazev;
    return 0;
}

// Files simavr cannot run, each refused with a message and status 2 before
// simavr sees it (it crashes, aborts or starts another chip's firmware on
// some): files of other machines, families and chips, damaged section
// tables, files too large, and what is no regular file at all (a FIFO, which
// an open for reading would wait on for a writer, a device, a folder).
TEST(McuAvr, RefusesAFirmwareItCannotRun) {
    wbtest::TempDir slozka("mcu_avr_test");
    const std::string elf = wbtest::readFile(WB_AVR_ELF_INT8);
    ASSERT_GT(elf.size(), 1000u);
    std::string arm = elf;
    arm[18] = 40;  // e_machine: EM_ARM
    arm[19] = 0;
    std::string tabulkaZa = elf;
    const std::uint32_t za = static_cast<std::uint32_t>(elf.size()) - 40;  // one entry's room left
    std::memcpy(&tabulkaZa[32], &za, 4);
    ASSERT_TRUE(wbtest::writeFile(slozka / "ne.elf", "not an ELF file"));
    ASSERT_TRUE(wbtest::writeFile(slozka / "prazdny.elf", ""));
    ASSERT_TRUE(wbtest::writeFile(slozka / "arm.elf", arm));
    ASSERT_TRUE(wbtest::writeFile(slozka / "hlavicka.elf", elf.substr(0, 40)));
    ASSERT_TRUE(wbtest::writeFile(slozka / "pulka.elf", elf.substr(0, elf.size() / 2)));
    ASSERT_TRUE(wbtest::writeFile(slozka / "bez_konce.elf", elf.substr(0, elf.size() - 1)));
    ASSERT_TRUE(wbtest::writeFile(slozka / "tabulka_za.elf", tabulkaZa));
    // .bss as a NULL-type entry with a size, pointing past the file (simavr's
    // reader died of SIGSEGV on it), and an ordinary section pointing there.
    const unsigned bss = indexSekce(elf, ".bss");
    ASSERT_TRUE(wbtest::writeFile(slozka / "null.elf", sPoskozenouSekci(elf, bss, 0, 0x7fffff00u, 0x1000u)));
    ASSERT_TRUE(wbtest::writeFile(slozka / "mimo.elf", sPoskozenouSekci(elf, 1, 1, 0x7fffff00u, 0x1000u)));
    ASSERT_TRUE(wbtest::writeFile(slozka / "obri.elf", std::string(17u << 20, '\0')));
    ASSERT_EQ(mkfifo((slozka / "roura.elf").c_str(), 0600), 0);
    // Built for larger AVRs: 40 KB of code, 3,000 bytes of data, another
    // family; and for chips of the ATmega328P's family or below that are not
    // it (the ATmega168: avr5; the ATtiny85: avr25), which only the device
    // note avr-gcc writes tells apart.
    ASSERT_TRUE(
        wbtest::writeFile(slozka / "kod.c",
                          "#include <avr/pgmspace.h>\n"
                          "const char a[20000] PROGMEM = {1};\nconst char b[20000] PROGMEM = {2};\n"
                          "int main(void) { return pgm_read_byte(&a[GPIOR0]) + pgm_read_byte(&b[GPIOR0]); }\n"));
    ASSERT_TRUE(wbtest::writeFile(slozka / "data.c",
                                  "#include <avr/io.h>\nchar ram[3000];\n"
                                  "int main(void) { ram[GPIOR0] = 1; return ram[GPIOR1]; }\n"));
    ASSERT_TRUE(
        wbtest::writeFile(slozka / "maly.c", "#include <avr/io.h>\nint main(void) { GPIOR0 = 1; for (;;) {} }\n"));
    const struct {
        const char *mcu, *zdroj, *elf;
    } sestaveni[] = {{"atmega644p", "kod", "kod"},
                     {"atmega644p", "data", "data"},
                     {"atmega1284p", "data", "avr51"},
                     {"attiny85", "maly", "attiny85"},
                     {"atmega168", "maly", "atmega168"}};
    for (const auto& b : sestaveni)
        ASSERT_EQ(wbtest::run({WB_AVR_GCC, std::string("-mmcu=") + b.mcu, "-Os", slozka / (std::string(b.zdroj) + ".c"),
                               "-o", slozka / (std::string(b.elf) + ".elf")})
                      .status,
                  0)
            << b.mcu;
    // Without the device note (older tools, or removed) the sizes still tell.
    for (const char* c : {"kod", "data"})
        ASSERT_EQ(wbtest::run({"avr-objcopy", "-R", ".note.gnu.avr.deviceinfo", slozka / (std::string(c) + ".elf"),
                               slozka / (std::string(c) + "_bez_poznamky.elf")})
                      .status,
                  0);
    // A name that would retitle the terminal if printed as it is.
    const std::string zlyNazev = slozka / "x\x1b]0;pwned\x07.elf";
    struct Pripad {
        std::string soubor;
        const char* text;
    } pripady[] = {
        {slozka / "chybi.elf", "chybi.elf“ nelze číst: soubor nebo složka neexistuje"},
        {slozka / "ne.elf", "ne.elf“ není ELF firmwaru AVR (chybí hlavička ELF)"},
        {slozka / "prazdny.elf", "prazdny.elf“ není ELF firmwaru AVR (chybí hlavička ELF)"},
        {WB_MCU_AVR, "není ELF firmwaru AVR (není 32bitový little-endian"},
        {slozka / "arm.elf", "arm.elf“ není ELF firmwaru AVR (je pro stroj 40, ne pro AVR, 83)"},
        {slozka / "hlavicka.elf", "hlavicka.elf“ je zkrácený (hlavička ELF je neúplná)"},
        {slozka / "pulka.elf", "pulka.elf“ je zkrácený nebo poškozený"},
        {slozka / "bez_konce.elf", "bez_konce.elf“ je zkrácený nebo poškozený"},
        {slozka / "tabulka_za.elf", "tabulka_za.elf“ je zkrácený nebo poškozený (jeho tabulky hlaviček leží mimo"},
        {slozka / "null.elf", "typu NULL má velikost 4096)"},
        {slozka / "mimo.elf", "mimo.elf“ je zkrácený nebo poškozený (sekce 1 leží mimo"},
        {slozka / "obri.elf", "obri.elf“ je příliš velký na firmware"},
        {slozka / "kod.elf", "kod.elf“ je pro čip atmega644p, ne pro ATmega328P"},
        {slozka / "kod_bez_poznamky.elf", "kod_bez_poznamky.elf“ se nevejde do ATmega328P: 401"},
        {slozka / "data_bez_poznamky.elf", "bajtů flash (má 32768), 3000 RAM (2048)"},
        {slozka / "avr51.elf", "avr51.elf“ je pro jinou rodinu AVR (avr51)"},
        {slozka / "attiny85.elf", "attiny85.elf“ je pro čip attiny85, ne pro ATmega328P"},
        {slozka / "atmega168.elf", "atmega168.elf“ je pro čip atmega168, ne pro ATmega328P"},
        {slozka / "roura.elf", "roura.elf“ není soubor s firmwarem: je to roura"},
        {"/dev/null", "„/dev/null“ není soubor s firmwarem: je to zařízení"},
        {slozka.path(), "není soubor s firmwarem: je to složka"},
        {zlyNazev, "x\\x1b]0;pwned\\x07.elf“ nelze číst"},
    };
    wbtest::RunOptions celyVystup;
    celyVystup.mergeErr = true;
    celyVystup.timeoutMs = 10000;
    for (const Pripad& p : pripady) {
        const wbtest::RunResult r = wbtest::run({WB_MCU_AVR, "--fast", p.soubor}, celyVystup);
        EXPECT_EQ(r.status, 2) << p.soubor << "\n" << r.out;
        EXPECT_EQ(r.out.rfind("mcu-avr: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(p.text), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line\n" << r.out;
    }
}

// mcu-avr takes input at the line's pace and keeps the rest in the terminal:
// a hundred frames written at once are all answered, in order.
TEST(McuAvr, LosesNothingUnderAFlood) {
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    const SitInt8 q = kvantujInt8(nactiVahy(WB_KOEFICIENTY));
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", WB_AVR_ELF_INT8}));
    const int fd = wbtest::openTerminal(sim.firstLine());
    ASSERT_GE(fd, 0);
    std::string ramce = "?", ocekavano = odpovedNaDotaz(Profil::Int8);
    for (int kolo = 0; kolo < 2; ++kolo)
        for (const std::string& v : vzory) {
            ramce += v.substr(0, 88);
            ocekavano += odpovedInt8(q, v);
        }
    ASSERT_TRUE(wbtest::writeAll(fd, ramce));
    EXPECT_EQ(wbtest::readFor(fd, ocekavano.size(), 20000), ocekavano);
    EXPECT_EQ(wbtest::readFor(fd, 1, 100), "");
    close(fd);
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

// A client that leaves without reading its answers: the next one gets only
// its own.
TEST(McuAvr, DropsWhatALeavingClientLeftUnread) {
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    const SitInt8 q = kvantujInt8(nactiVahy(WB_KOEFICIENTY));
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_AVR, "--quiet", WB_AVR_ELF_INT8}));
    int fd = wbtest::openTerminal(sim.firstLine());
    ASSERT_GE(fd, 0);
    std::string ramce;
    for (const std::string& v : vzory) ramce += v.substr(0, 88);
    ASSERT_TRUE(wbtest::writeAll(fd, ramce));
    // Real time: about ten answers come in a second at 9600 baud.
    EXPECT_EQ(wbtest::readFor(fd, 10, 3000), odpovedInt8(q, vzory[0]));
    usleep(300 * 1000);
    close(fd);
    // Not a hand-over: mcu-avr sees the client gone within a step of its loop.
    usleep(200 * 1000);
    fd = wbtest::openTerminal(sim.firstLine());
    ASSERT_GE(fd, 0);
    // The query drops whatever frame the chip had half received.
    ASSERT_TRUE(wbtest::writeAll(fd, "?" + vzory[5].substr(0, 88)));
    const std::string ocekavano = odpovedNaDotaz(Profil::Int8) + odpovedInt8(q, vzory[5]);
    EXPECT_EQ(wbtest::readFor(fd, ocekavano.size(), 3000), ocekavano);
    EXPECT_EQ(wbtest::readFor(fd, 1, 150), "");
    close(fd);
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

// A client that floods the query and leaves without reading: whatever the
// chip still had to answer (seconds of answers at 9600 baud) goes with it,
// and the next client gets only the answer to its own query, from a chip
// that counted no line error.
TEST(McuAvr, LeavesNoAnswerOfALeavingClientForTheNext) {
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_AVR, "--quiet", WB_AVR_ELF_INT8}));
    int fd = wbtest::openTerminal(sim.firstLine());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(wbtest::writeAll(fd, std::string(300, '?')));
    EXPECT_EQ(wbtest::readFor(fd, 10, 3000), odpovedNaDotaz(Profil::Int8).substr(0, 10));
    close(fd);
    // Not a hand-over: mcu-avr sees the client gone within a step of its loop.
    usleep(200 * 1000);
    fd = wbtest::openTerminal(sim.firstLine());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(wbtest::writeAll(fd, "?"));
    EXPECT_EQ(wbtest::readFor(fd, 100, 1000), odpovedNaDotaz(Profil::Int8));
    close(fd);
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

// A sent byte leaves the chip when its ten bit times at the UART's baud rate
// have passed, not at the UDR0 write: the answer's first byte comes one frame
// after the computation, and the ten bytes take ten frames.
TEST(AvrCip, HandsOutASentByteAfterItsFrame) {
    Cip cip(WB_AVR_ELF_INT8);
    ASSERT_TRUE(cip);
    const std::uint64_t ramec = AVR_CIP_FREKVENCE / 9600 * 10;  // 16,666 cycles at 9600 baud, 8N1
    cip.posli(std::string(88, '1'));
    std::uint64_t mereni = 0, konecVypoctu = 0;
    std::vector<std::uint64_t> prislo;
    while (prislo.size() < 10 && avr_cip_cyklus(cip.c()) < 500 * k_ms) {
        ASSERT_EQ(avr_cip_bez(cip.c(), avr_cip_cyklus(cip.c()) + 100), 0);
        if (avr_cip_mereni(cip.c(), &mereni)) konecVypoctu = avr_cip_cyklus(cip.c());
        unsigned char b[16];
        const std::size_t n = avr_cip_odeslane(cip.c(), b, sizeof b);
        ASSERT_LE(n, 1u) << "two bytes in 100 cycles";
        if (n == 1) {
            ASSERT_GT(konecVypoctu, 0u) << "a byte before the answer was computed";
            prislo.push_back(avr_cip_cyklus(cip.c()));
        }
    }
    ASSERT_EQ(prislo.size(), 10u);
    // The firmware writes UDR0 within a few hundred cycles of the end; simavr
    // comes back at most a timer tick (1,600 cycles) late.
    EXPECT_GE(prislo[0] - konecVypoctu, ramec - 200) << "the first byte left before its frame had passed";
    EXPECT_LE(prislo[0] - konecVypoctu, ramec + 2000);
    for (std::size_t i = 1; i < prislo.size(); ++i)
        EXPECT_GE(prislo[i] - prislo[i - 1] + 1700, ramec) << "byte " << i << " came sooner than a frame after";
    EXPECT_GE(prislo[9] - prislo[0], 9 * ramec - 1700);
}

// simavr colours its error messages; mcu-avr passes the text on without
// the terminal codes (a firmware that writes past the RAM crashes the chip).
TEST(McuAvr, ShowsSimavrsMessagesWithoutTerminalCodes) {
    wbtest::TempDir slozka("mcu_avr_test");
    ASSERT_TRUE(wbtest::writeFile(slozka / "mimo.c",
                                  "#include <avr/io.h>\n"
                                  "int main(void) { *(volatile char*)0x1000 = 1; for (;;) {} }\n"));
    ASSERT_EQ(wbtest::run({WB_AVR_GCC, "-mmcu=atmega328p", "-Os", slozka / "mimo.c", "-o", slozka / "mimo.elf"}).status,
              0);
    wbtest::RunOptions celyVystup;
    celyVystup.mergeErr = true;
    celyVystup.timeoutMs = 10000;
    const wbtest::RunResult r = wbtest::run({WB_MCU_AVR, "--fast", slozka / "mimo.elf"}, celyVystup);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("mcu-avr: simavr: CORE: *** Invalid write address"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mcu-avr: firmware havaroval"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

// The receive queue is sized for BAUD at build time: 115200 builds without a
// warning and answers, a queue too small for the line does not build.
TEST(AvrBaud, TheQueueFitsTheLineOrTheBuildFails) {
    wbtest::TempDir slozka("avr_baud_test");
    const std::string zdroje[] = {WB_SOURCE_DIR "/firmware/atmega328p.c", WB_SOURCE_DIR "/firmware/rozpoznavac.c"};
    const std::string elf = slozka / "rychly.elf";
    const wbtest::RunResult r = avrGcc({"-DBAUD=115200", "-DKOEFICIENTY=\"" WB_AVR_HLAVICKA_INT8 "\"",
                                        "-I" WB_SOURCE_DIR "/firmware", zdroje[0], zdroje[1], "-o", elf});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "") << "no warning";
    {
        Cip cip(elf);
        ASSERT_TRUE(cip);
        const SitInt8 q = kvantujInt8(nactiVahy(WB_KOEFICIENTY));
        const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
        std::string ramce, ocekavano;
        for (int i = 0; i < 20; ++i) {
            ramce += vzory[static_cast<std::size_t>(i)].substr(0, 88);
            ocekavano += odpovedInt8(q, vzory[static_cast<std::size_t>(i)]);
        }
        cip.posli(ramce);
        // 20 frames at 115200 baud take about 160 ms.
        EXPECT_EQ(cip.cti(ocekavano.size() + 1, 400), ocekavano);
    }
    // Told its answers take no time, the queue is too small at 115200 baud
    // for the avr profile's: the bytes it drops are counted and the query
    // reports them.
    const std::string maly = slozka / "maly.elf";
    const wbtest::RunResult m = avrGcc({"-DBAUD=115200", "-DFRONTA=64", "-DNEJDELSI_VYPOCET_CYKLU=1",
                                        "-DKOEFICIENTY=\"" WB_AVR_HLAVICKA_AVR "\"", "-I" WB_SOURCE_DIR "/firmware",
                                        zdroje[0], zdroje[1], "-o", maly});
    ASSERT_EQ(m.status, 0) << m.out;
    {
        Cip cip(maly);
        ASSERT_TRUE(cip);
        const std::string ramec(88, '1');
        cip.posli(ramec + ramec + ramec);
        EXPECT_LT(cip.cti(30, 300).size(), 30u) << "bytes were lost";
        cip.posli("?");
        const std::string odpoved = cip.cti(40, 100);
        ASSERT_GT(odpoved.size(), 6u) << odpoved;
        EXPECT_EQ(odpoved.rfind("?avr ", 0), 0u) << odpoved;
        EXPECT_NE(odpoved.substr(odpoved.size() - 5), "0000\n") << odpoved;
    }
    struct Pripad {
        std::vector<std::string> navic;
        const char* chyba;
    } pripady[] = {
        {{"-DBAUD=115200", "-DFRONTA=128"}, "cannot hold what arrives at BAUD"},
        {{"-DFRONTA=32"}, "cannot hold what arrives at BAUD"},
        {{"-DFRONTA=96"}, "FRONTA must be a power of two"},
    };
    for (const Pripad& p : pripady) {
        std::vector<std::string> argv = p.navic;
        argv.insert(argv.end(), {"-DKOEFICIENTY=\"" WB_AVR_HLAVICKA_AVR "\"", "-I" WB_SOURCE_DIR "/firmware", "-c",
                                 zdroje[0], "-o", slozka / "x.o"});
        const wbtest::RunResult chyba = avrGcc(argv);
        EXPECT_NE(chyba.status, 0) << p.navic.back();
        EXPECT_NE(chyba.out.find(p.chyba), std::string::npos) << chyba.out;
    }
}

// The queue is sized from the profile's own longest answer: int8 builds
// warning-free at every rate up to 250000 with the smallest queue (69 bytes of
// RAM), the avr profile's answer is too long for 230400, and a firmware
// needs a profile header to know its profile.
TEST(AvrBaud, EachProfileGetsTheQueueItsAnswersNeed) {
    wbtest::TempDir slozka("avr_baud_test");
    const std::string zdroje[] = {WB_SOURCE_DIR "/firmware/atmega328p.c", WB_SOURCE_DIR "/firmware/rozpoznavac.c"};
    const auto ram = [&](const std::string& hlavicka, const std::string& baud, std::string& vystup) -> long {
        const std::string elf = slozka / ("f" + baud + ".elf");
        const wbtest::RunResult r = avrGcc({"-DBAUD=" + baud + "UL", "-DKOEFICIENTY=\"" + hlavicka + "\"",
                                            "-I" WB_SOURCE_DIR "/firmware", zdroje[0], zdroje[1], "-o", elf});
        vystup = r.out;
        if (r.status != 0) return -1;
        const wbtest::RunResult v = wbtest::run({"avr-size", elf});
        unsigned long t = 0, d = 0, b = 0;
        const std::size_t radek = v.out.find('\n');
        if (radek == std::string::npos || std::sscanf(v.out.c_str() + radek + 1, "%lu %lu %lu", &t, &d, &b) != 3)
            return -2;
        return static_cast<long>(d + b);
    };
    for (const char* baud : {"300", "1200", "9600", "19200", "38400", "57600", "76800", "115200", "230400", "250000"}) {
        SCOPED_TRACE(baud);
        std::string vystup;
        EXPECT_EQ(ram(WB_AVR_HLAVICKA_INT8, baud, vystup), 69) << vystup;
        EXPECT_EQ(vystup, "") << "no warning";
    }
    std::string vystup;
    EXPECT_EQ(ram(WB_AVR_HLAVICKA_AVR, "115200", vystup), 261) << vystup;
    EXPECT_EQ(ram(WB_AVR_HLAVICKA_AVR, "230400", vystup), -1);
    EXPECT_NE(vystup.find("cannot hold what arrives at BAUD"), std::string::npos) << vystup;
    EXPECT_EQ(ram(WB_KOEFICIENTY, "9600", vystup), -1);
    EXPECT_NE(vystup.find("build the firmware from a profile header"), std::string::npos) << vystup;
}

}  // namespace
