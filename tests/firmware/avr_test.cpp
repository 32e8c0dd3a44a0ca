// The ATmega328P firmware of each profile on the simulated chip, in process
// (avr_cip) and as mcu-avr on a pseudo-terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/avr_cip.h"
#include "firmware/profily.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kVzory = WB_SOURCE_DIR "/data/Vzory.txt";
constexpr std::uint64_t kMs = AVR_CIP_FREKVENCE / 1000;

std::string nahodnyObrazek(std::mt19937& g) {
    std::string s;
    const unsigned hustota = g() % 100;
    for (int p = 0; p < 88; ++p) s += g() % 100 < hustota ? '1' : '0';
    return s;
}

std::vector<std::string> obrazky() {
    std::vector<std::string> o = wbtest::readLines(kVzory);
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
        const std::uint64_t konec = avr_cip_cyklus(c_) + ms * kMs;
        while (prijato_.size() < pocet && avr_cip_cyklus(c_) < konec) {
            EXPECT_EQ(avr_cip_bez(c_, avr_cip_cyklus(c_) + kMs / 4), 0) << avr_cip_stav(c_);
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
    }
    EXPECT_EQ(cip.cti(1, 50), "") << "ten bytes per frame";
}

// As the core's frame reader: junk is ignored, a frame may be split, and one
// left unfinished for a second is dropped.
TEST_P(AvrFirmware, ReadsFramesAsTheCoreDoes) {
    Cip cip(GetParam().elf);
    ASSERT_TRUE(cip);
    const std::vector<std::string> vzory = wbtest::readLines(kVzory);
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
        ASSERT_NE(symboly.find("rozpoznavac_znak"), std::string::npos);
        for (const char* f : {"__addsf3", "__mulsf3", "__divsf3", "__fixsfsi", "__floatsisf", "__gesf2", "__ltsf2"})
            EXPECT_EQ(symboly.find(f), std::string::npos) << elf << ": " << f;
    }
    const std::string floatSymboly = wbtest::run({"avr-nm", WB_AVR_ELF_AVR}).out;
    EXPECT_NE(floatSymboly.find("__addsf3"), std::string::npos) << "the check would see float code";
}

// mcu-avr on a pseudo-terminal: the path first, answers at the line's pace,
// one report per answer on stderr.
TEST(McuAvr, ServesThePseudoTerminalInRealTimeAndFast) {
    const std::vector<std::string> vzory = wbtest::readLines(kVzory);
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
        {{WB_MCU_AVR, slozka / "ne.elf"}, 1, "ne.elf: not an AVR firmware ELF file"},
        {{WB_MCU_AVR, slozka / "chybi.elf"}, 1, "chybi.elf: not an AVR firmware ELF file"},
    };
    wbtest::RunOptions celyVystup;
    celyVystup.mergeErr = true;
    for (const Pripad& p : pripady) {
        const wbtest::RunResult r = wbtest::run(p.argv, celyVystup);
        EXPECT_EQ(r.status, p.status) << p.argv.back() << "\n" << r.out;
        EXPECT_NE(r.out.find(p.text), std::string::npos) << r.out;
    }
}

}  // namespace
