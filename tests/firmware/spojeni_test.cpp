// The host's end of a target: exchanges with the AVR firmware on mcu-avr over
// a pseudo-terminal through Tcomm_port, and the failures it reports.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "firmware/profily.h"
#include "firmware/spojeni.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kVzory = WB_SOURCE_DIR "/data/Vzory.txt";

std::string odpoved(const VypocetProfilu& v, const std::string& obrazek) {
    bool pixely[88];
    for (int p = 0; p < 88; ++p) pixely[p] = obrazek[p] == '1';
    return v.odpoved(pixely);
}

TEST(SpojeniCile, ExchangesTheBundledSetWithTheSimulatedChip) {
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", WB_AVR_ELF_INT8}));
    SpojeniCile s;
    ASSERT_EQ(s.otevri(sim.firstLine(), 9600), "");
    EXPECT_EQ(s.zarizeni(), sim.firstLine());
    const VypocetProfilu int8(Profil::Int8, nactiVahy(WB_KOEFICIENTY));
    for (const std::string& v : wbtest::readLines(kVzory)) {
        std::string prijato;
        double ms = -1;
        ASSERT_TRUE(s.vymena(v.substr(0, 88), prijato, ms)) << prijato;
        EXPECT_EQ(prijato, odpoved(int8, v));
        EXPECT_GT(ms, 0.0);
    }
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

TEST(SpojeniCile, ATargetThatDoesNotAnswerTimesOut) {
    // Half a frame gets no answer.
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_AVR, "--quiet", WB_AVR_ELF_INT8}));
    SpojeniCile s;
    ASSERT_EQ(s.otevri(sim.firstLine(), 9600), "");
    std::string prijato = "x";
    double ms = 0;
    const auto zacatek = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.vymena(std::string(44, '1'), prijato, ms, 300));
    EXPECT_GE(std::chrono::steady_clock::now() - zacatek, std::chrono::milliseconds(300));
    EXPECT_EQ(prijato, "");
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

TEST(SpojeniCile, NamesTheDeviceThatCannotBeOpened) {
    struct Pripad {
        std::string port, zarizeni;
    } pripady[] = {
        {"/dev/nonexistent-tty", "/dev/nonexistent-tty"},
        {"/dev/null", "/dev/null"},
    };
    for (const Pripad& p : pripady) {
        SpojeniCile s;
        const std::string chyba = s.otevri(p.port, 9600);
        EXPECT_EQ(chyba.rfind(p.zarizeni + ": cannot be opened", 0), 0u) << chyba;
    }
    {
        const wbtest::ScopedEnv com7("COM7", "/dev/nonexistent-tty7");
        SpojeniCile s;
        EXPECT_EQ(s.otevri("COM7", 9600).rfind("/dev/nonexistent-tty7: cannot be opened", 0), 0u);
    }
    SpojeniCile t;
    EXPECT_EQ(t.otevri("COM7", 9600).rfind("/dev/ttyS6:", 0), 0u);
}

}  // namespace
