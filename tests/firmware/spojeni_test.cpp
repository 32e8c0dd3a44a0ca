// The host's end of a target: exchanges with the AVR firmware on mcu-avr over
// a pseudo-terminal through Tcomm_port, and the failures it reports.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "target/profily.h"
#include "target/spojeni.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

const std::string k_vzory = WB_SOURCE_DIR "/data/Vzory.txt";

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
    for (const std::string& v : wbtest::readLines(k_vzory)) {
        std::string prijato;
        double ms = -1;
        ASSERT_EQ(s.vymena(v.substr(0, 88), prijato, ms), Vymena::Odpoved) << prijato;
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
    EXPECT_EQ(s.vymena(std::string(44, '1'), prijato, ms, 300), Vymena::BezOdpovedi);
    EXPECT_GE(std::chrono::steady_clock::now() - zacatek, std::chrono::milliseconds(300));
    EXPECT_EQ(prijato, "");
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

// The query: the firmware's profile and checksum, stale answers before it
// dropped, and the parser's idea of the line's form.
TEST(SpojeniCile, AsksWhichNetworkTheTargetRuns) {
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_AVR, "--fast", "--quiet", WB_AVR_ELF_INT8}));
    SpojeniCile s;
    ASSERT_EQ(s.otevri(sim.firstLine(), 9600), "");
    std::string radek;
    ASSERT_TRUE(s.dotaz(radek)) << radek;
    OdpovedDotazu o;
    ASSERT_TRUE(rozeberDotaz(radek, o)) << radek;
    EXPECT_EQ(o.profil, "int8");
    EXPECT_EQ(o.kontrola, hlavickaProfilu(Profil::Int8, nactiVahy(WB_KOEFICIENTY)).kontrola);
    EXPECT_EQ(o.chyby, 0u);
    EXPECT_EQ(sim.stop(SIGTERM), 0);

    struct Pripad {
        const char* radek;
        bool dobre;
    } pripady[] = {
        {"?int8 0a1b2c3d 0000", true},
        {"?avr 00000000 ffff", true},
        {"?int8 0A1B2C3D 0000", false},
        {"?int8 0a1b2c3 0000", false},
        {"? 0a1b2c3d 0000", false},
        {"int8 0a1b2c3d 0000", false},
        {"?int8 0a1b2c3d 00000", false},
        {"?int8 0a1b2c3d ----", true},
        {"?int8 0a1b2c3d --0-", false},
        {"?int8 0a1b2c3d ---", false},
        {"?in\x1b"
         "8 0a1b2c3d 0000",
         false},
        {"", false},
    };
    for (const Pripad& p : pripady) EXPECT_EQ(rozeberDotaz(p.radek, o), p.dobre) << p.radek;
    EXPECT_TRUE(rozeberDotaz("?int16 89abcdef 12ff", o));
    EXPECT_EQ(o.profil, "int16");
    EXPECT_EQ(o.kontrola, 0x89abcdefu);
    EXPECT_EQ(o.chyby, 0x12ffu);
    EXPECT_TRUE(o.chybyZnamy);
    ASSERT_TRUE(rozeberDotaz("?avr 89abcdef ----", o));
    EXPECT_FALSE(o.chybyZnamy);
}

// A target of the test's own on a pseudo-terminal: `predem` waits on the
// line before any client opens it; each frame n (from 1) is answered with
// odpovez(n), and after the first answer, 100 ms later, `pozde` follows; the
// query byte is answered with `dotaz`.
class FalesnyCil {
public:
    FalesnyCil(std::function<std::string(int)> odpovez, std::string dotaz, const std::string& predem = "",
               std::string pozde = "")
        : odpovez_(std::move(odpovez)), dotaz_(std::move(dotaz)), pozde_(std::move(pozde)) {
        pty_.writeAll(predem);
        vlakno_ = std::thread([this] { bez(); });
    }
    ~FalesnyCil() {
        konec_ = true;
        vlakno_.join();
    }
    FalesnyCil(const FalesnyCil&) = delete;
    FalesnyCil& operator=(const FalesnyCil&) = delete;
    const std::string& port() const { return pty_.slave(); }

private:
    void bez() {
        int pixelu = 0, ramcu = 0;
        while (!konec_) {
            const std::string b = pty_.readExact(1, 20);
            if (b.empty()) continue;
            if (b[0] == '?') {
                pty_.writeAll(dotaz_);
                pixelu = 0;
            } else if ((b[0] == '0' || b[0] == '1') && ++pixelu == 88) {
                pty_.writeAll(odpovez_(++ramcu));
                pixelu = 0;
                if (ramcu == 1 && !pozde_.empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    pty_.writeAll(pozde_);
                }
            }
        }
    }
    wbtest::Pty pty_;
    std::function<std::string(int)> odpovez_;
    std::string dotaz_, pozde_;
    std::atomic<bool> konec_{false};
    std::thread vlakno_;
};

// More than ten bytes to a frame is the target's error, whether they come
// with the answer or after it; what the line held when the port opened and
// what came before the query's answer are dropped.
TEST(SpojeniCile, BytesBeyondTheAnswerAreAnErrorAndStaleOnesAreDropped) {
    const std::string ramec(88, '1');
    std::string radek, prijato;
    double ms = 0;
    {
        FalesnyCil cil([](int n) { return n == 2 ? "0000000001\x1b[2J" : "0000000001"; },
                       "0101010101?avr 01234567 0000\n", "1111111111");
        SpojeniCile s;
        ASSERT_EQ(s.otevri(cil.port(), 9600), "");
        ASSERT_TRUE(s.dotaz(radek));
        EXPECT_EQ(radek, "?avr 01234567 0000") << "the stale answer before it is dropped";
        EXPECT_EQ(s.vymena(ramec, prijato, ms), Vymena::Odpoved);
        EXPECT_EQ(prijato, "0000000001") << "what waited on the line was dropped on opening";
        EXPECT_EQ(s.vymena(ramec, prijato, ms), Vymena::Navic);
        EXPECT_EQ(prijato, "0000000001\x1b[2J");
        EXPECT_EQ(citelne(prijato), "0000000001\\x1b[2J");
        EXPECT_EQ(s.vymena(ramec, prijato, ms), Vymena::Odpoved) << "in step again";
    }
    {
        FalesnyCil cil([](int) { return std::string("0000000001"); }, "", "", "xy");
        SpojeniCile s;
        ASSERT_EQ(s.otevri(cil.port(), 9600), "");
        EXPECT_EQ(s.vymena(ramec, prijato, ms), Vymena::Odpoved);
        // Not a hand-over: the late bytes come 100 ms after the answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(s.vymena(ramec, prijato, ms), Vymena::Navic);
        EXPECT_EQ(prijato, "xy") << "seen before the frame went out";
        EXPECT_EQ(s.vymena(ramec, prijato, ms), Vymena::Odpoved);
        EXPECT_EQ(prijato, "0000000001");
    }
    EXPECT_EQ(citelne(std::string("a\\b\r\n\t\0\xff", 8)), "a\\\\b\\r\\n\\t\\x00\\xff");
}

// Plays the target of a query on `pty`: the answer line once the query byte
// has come. The line the connection took, "" when none.
std::string dotazPres(SpojeniCile& s, wbtest::Pty& pty) {
    std::string radek;
    bool prislo = false;
    std::thread t([&] { prislo = s.dotaz(radek); });
    if (pty.readExact(1) == "?") pty.writeAll("?int8 0123abcd 0000\n");
    t.join();
    return prislo ? radek : "";
}

// A device path is opened as itself: no variable COMn is set for it (a
// user's own COM255 stays), so connections on other threads cannot take each
// other's device.
TEST(SpojeniCile, APathLeavesTheEnvironmentAlone) {
    wbtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    const wbtest::ScopedEnv vlastni("COM255", "/dev/users-own-port");
    SpojeniCile s;
    ASSERT_EQ(s.otevri(pty.slave(), 9600), "");
    EXPECT_EQ(s.zarizeni(), pty.slave());
    EXPECT_STREQ(std::getenv("COM255"), "/dev/users-own-port");
    EXPECT_EQ(dotazPres(s, pty), "?int8 0123abcd 0000");
}

TEST(SpojeniCile, ConnectionsOpenedAtOnceEachGetTheirOwnDevice) {
    wbtest::Pty a, b;
    ASSERT_TRUE(a.ok() && b.ok());
    for (int kolo = 0; kolo < 20; ++kolo) {
        SCOPED_TRACE(kolo);
        SpojeniCile sa, sb;
        std::string chybaA = "x", chybaB = "x";
        std::thread ta([&] { chybaA = sa.otevri(a.slave(), 9600); });
        std::thread tb([&] { chybaB = sb.otevri(b.slave(), 9600); });
        ta.join();
        tb.join();
        ASSERT_EQ(chybaA, "");
        ASSERT_EQ(chybaB, "");
        EXPECT_EQ(dotazPres(sa, a), "?int8 0123abcd 0000");
        EXPECT_TRUE(b.quiet(5));
        EXPECT_EQ(dotazPres(sb, b), "?int8 0123abcd 0000");
    }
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
