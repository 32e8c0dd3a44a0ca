// The Cortex-M3 firmware of each profile on qemu's lm3s6965evb, through
// mcu-arm's pseudo-terminal, and mcu-arm itself.
#include <gtest/gtest.h>

#include <elf.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "target/profily.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

// One picture a line; the tests take the first 88 characters of a line as its pixels and cut off
// whatever follows.
const std::string k_vzory = WB_SOURCE_DIR "/data/Vzory.txt";

// Searches PATH the way a shell would, without starting anything. An unset PATH is treated as an
// empty one and gives false.
bool maQemu() {
    const char* cesta = std::getenv("PATH");
    std::string s = cesta ? cesta : "";
    // Each round takes the text up to the next colon or the end. For "/bin::/opt", od goes 0, 5, 6
    // and then 11, past the size of 10, which ends the loop. The empty entry at 5 has konec equal
    // to od and is passed over, so "/qemu-system-arm" in the root is not tried for it.
    for (std::size_t od = 0; od <= s.size();) {
        std::size_t konec = s.find(':', od);
        if (konec == std::string::npos) konec = s.size();
        const std::string kandidat = s.substr(od, konec - od) + "/qemu-system-arm";
        if (konec > od && access(kandidat.c_str(), X_OK) == 0) return true;
        od = konec + 1;
    }
    return false;
}

// A macro, because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would go on. Use it directly in a test's body, before
// anything is started.
#define BEZ_QEMU_PRESKOC()                                                                                \
    if (!maQemu())                                                                                        \
    GTEST_SKIP() << "qemu-system-arm is not installed (Debian's package qemu-system-arm): the Cortex-M3 " \
                    "firmware is built but not run"

std::vector<std::string> obrazky() {
    std::vector<std::string> o;
    for (const std::string& v : wbtest::readLines(k_vzory)) o.push_back(v.substr(0, 88));
    // A fixed seed, so a picture number in a failure means the same picture on the next run.
    std::mt19937 g(24);
    for (int i = 0; i < 150; ++i) {
        std::string s;
        // Drawn once a picture, so the pictures range from sparse to dense instead of all being
        // about half full. With 0 no pixel is set; with 99 a pixel stays clear about once in a
        // hundred.
        const unsigned hustota = g() % 100;
        for (int p = 0; p < 88; ++p) s += g() % 100 < hustota ? '1' : '0';
        o.push_back(s);
    }
    o.push_back(std::string(88, '1'));
    o.push_back(std::string(88, '0'));
    o.push_back(std::string(44, '1') + std::string(44, '0'));
    return o;
}

// The expected answer, computed on the host. The picture must have at least 88 characters, since
// the indexes are not checked; anything but '1' counts as a clear pixel.
std::string odpovedHostitele(const VypocetProfilu& v, const std::string& obrazek) {
    bool pixely[88];
    for (int p = 0; p < 88; ++p) pixely[p] = obrazek[static_cast<std::size_t>(p)] == '1';
    return v.odpoved(pixely);
}

// A question mark, the profile's name, the checksum as eight hex digits, and a line error count of
// four digits. The count is fixed at 0000, so comparing with this string also demands that the
// firmware counted no error. For int8 it comes to 1+4+1+8+1+4+1 = 20 bytes.
std::string odpovedNaDotaz(Profil profil) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", hlavickaProfilu(profil, nactiVahy(WB_KOEFICIENTY)).kontrola);
    return "?" + std::string(nazevProfilu(profil)) + " " + hex + " 0000\n";
}

// mcu-arm started on a firmware, and a client on its terminal.
class Deska {
public:
    // A constructor cannot hold ASSERT_ macros, which return from their function, so failures here
    // are only recorded. A test has to check ok() before it uses the terminal.
    explicit Deska(const std::string& elf) {
        EXPECT_TRUE(sim_.start({WB_MCU_ARM, elf}));
        fd_ = wbtest::openTerminal(sim_.firstLine());
        EXPECT_GE(fd_, 0) << sim_.firstLine();
    }
    // The body runs before the members are destroyed, so the terminal is closed first and sim_
    // goes after it.
    ~Deska() {
        if (fd_ >= 0) close(fd_);
    }
    Deska(const Deska&) = delete;
    Deska& operator=(const Deska&) = delete;
    bool ok() const { return fd_ >= 0; }
    // The ASSERT leaves only this method: after a failed write the test still carries on to its
    // next line.
    void posli(const std::string& s) { ASSERT_TRUE(wbtest::writeAll(fd_, s)); }
    std::string cti(std::size_t n, int ms) { return wbtest::readFor(fd_, n, ms); }
    // The simulator keeps running. The -1 keeps the destructor from closing the same number again,
    // which another open may have been given by then.
    void odejdi() {
        close(fd_);
        fd_ = -1;
    }
    // Opens the same terminal again under the path from the first start. Call odejdi() first, or
    // the old descriptor is overwritten while still open, and check ok() afterwards.
    void prijd() { fd_ = wbtest::openTerminal(sim_.firstLine()); }
    wbtest::Process& sim() { return sim_; }

private:
    wbtest::Process sim_;
    int fd_ = -1;
};

struct Profil_ {
    const char* nazev;
    const char* elf;
};
// gtest finds this by argument lookup, so it must stay in the namespace of Profil_; without it
// failures would show the struct as raw bytes.
void PrintTo(const Profil_& p, std::ostream* os) { *os << p.nazev; }

class ArmFirmware : public ::testing::TestWithParam<Profil_> {
protected:
    // Turns the parameter's name into the enum value. The function returns a value, so it cannot
    // use ASSERT_TRUE; Float is merely what p holds if the lookup fails, and the test is already
    // marked failed then.
    Profil profil() const {
        Profil p = Profil::Float;
        EXPECT_TRUE(profilZNazvu(GetParam().nazev, p));
        return p;
    }
};

// The bundled pictures, random ones and the extremes, written at once: every
// answer is the host's for that profile, in order, ten bytes a frame.
TEST_P(ArmFirmware, AnswersAsTheHostComputesForItsProfile) {
    BEZ_QEMU_PRESKOC();
    const VypocetProfilu hostitel(profil(), nactiVahy(WB_KOEFICIENTY));
    std::string ramce, ocekavano;
    for (const std::string& o : obrazky()) {
        // The line break adds two bytes that are not pixels and must bring no answer: 90 bytes go
        // in for ten that come out.
        ramce += o + "\r\n";
        ocekavano += odpovedHostitele(hostitel, o);
    }
    Deska d(GetParam().elf);
    ASSERT_TRUE(d.ok());
    d.posli(ramce);
    // Usually 1.5 s; a loaded machine (a parallel test run) slows qemu a lot.
    const std::string prijato = d.cti(ocekavano.size(), 120000);
    // Must come before the loop: with too few bytes, substr would be called with a start past the
    // end and throw.
    ASSERT_EQ(prijato.size(), ocekavano.size());
    for (std::size_t i = 0; i < ocekavano.size(); i += 10)
        ASSERT_EQ(prijato.substr(i, 10), ocekavano.substr(i, 10)) << "picture " << i / 10;
    EXPECT_EQ(d.cti(1, 200), "") << "ten bytes per frame";
}

// The query: the profile and the checksum the host computes from the export;
// it drops a half received frame. Junk between pixels is ignored, a frame
// may come in parts, and one left unfinished for a second is dropped.
TEST_P(ArmFirmware, AnswersTheQueryAndReadsFramesAsTheCoreDoes) {
    BEZ_QEMU_PRESKOC();
    const VypocetProfilu hostitel(profil(), nactiVahy(WB_KOEFICIENTY));
    const std::string obrazek = wbtest::readLines(k_vzory)[7].substr(0, 88);
    const std::string sedm = odpovedHostitele(hostitel, obrazek);
    const std::string dotaz = odpovedNaDotaz(profil());
    Deska d(GetParam().elf);
    ASSERT_TRUE(d.ok());

    d.posli(obrazek.substr(0, 50) + "?");
    EXPECT_EQ(d.cti(dotaz.size(), 3000), dotaz);
    // Had the 50 pixels survived the query, the first 38 of these would complete a frame mixed
    // from two pieces, and its answer would come instead.
    d.posli(obrazek);
    EXPECT_EQ(d.cti(10, 3000), sedm) << "the query started the frame afresh";

    std::string sum;
    // Six junk bytes before each pixel, 616 bytes for the picture. They include a digit that is no
    // pixel value and a byte with the high bit set.
    for (char c : obrazek) sum += std::string("\r\n 2a\xff", 6) + c;
    d.posli(sum);
    EXPECT_EQ(d.cti(10, 3000), sedm) << "junk between the pixels";

    d.posli(obrazek.substr(0, 40));
    // 300 ms is well inside the one second limit, so the 40 pixels must still be there for the
    // next 48 to complete the frame.
    EXPECT_EQ(d.cti(1, 300), "");
    d.posli(obrazek.substr(40));
    EXPECT_EQ(d.cti(10, 3000), sedm) << "a frame in two parts";

    d.posli(std::string(30, '1'));
    // Waits past the one second limit with 600 ms to spare. If the 30 pixels were kept, the next
    // picture's first 58 would fill the frame and its last 30 would be left over.
    EXPECT_EQ(d.cti(1, 1600), "") << "the unfinished frame waits";
    d.posli(obrazek);
    EXPECT_EQ(d.cti(10, 3000), sedm) << "after a second the partial frame is gone";
    EXPECT_EQ(d.cti(1, 200), "") << "nothing more than the answers";
}

#ifdef WB_NETTRAIN_CLI
// verify, as a user runs it against a board: every bundled picture agrees,
// the query names the same network, no line errors.
TEST_P(ArmFirmware, VerifyAgreesWithTheHost) {
    BEZ_QEMU_PRESKOC();
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_ARM, GetParam().elf}));
    wbtest::RunOptions o;
    o.mergeErr = true;
    o.timeoutMs = 60000;
    const wbtest::RunResult r = wbtest::run(
        {WB_NETTRAIN_CLI, "verify", "--port", sim.firstLine(), "--profile", GetParam().nazev, WB_KOEFICIENTY, k_vzory},
        o);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Shoda: 100/100\n"), std::string::npos) << r.out;
    // The command's Czech summary is matched to the letter, so a change of its wording has to be
    // made here too.
    EXPECT_NE(r.out.find("; hostitel počítá jako profil " + std::string(GetParam().nazev) +
                         "; cíl běží tutéž síť, chyb linky 0\n"),
              std::string::npos)
        << r.out;
    // The simulator must have outlived its client, and SIGTERM counts as an orderly end with
    // status 0.
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}
#endif

// The last argument names the instances after the profile instead of a number; gtest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Profily, ArmFirmware,
                         ::testing::Values(Profil_{"float", WB_ARM_ELF_FLOAT}, Profil_{"int8", WB_ARM_ELF_INT8},
                                           Profil_{"int16", WB_ARM_ELF_INT16}),
                         [](const auto& i) { return std::string(i.param.nazev); });

// A client that leaves without reading its answers: the next one gets only
// its own.
TEST(McuArm, DropsWhatALeavingClientLeftUnread) {
    BEZ_QEMU_PRESKOC();
    const std::vector<std::string> vzory = wbtest::readLines(k_vzory);
    const VypocetProfilu hostitel(Profil::Int8, nactiVahy(WB_KOEFICIENTY));
    Deska d(WB_ARM_ELF_INT8);
    ASSERT_TRUE(d.ok());
    std::string ramce;
    for (const std::string& v : vzory) ramce += v.substr(0, 88);
    d.posli(ramce);
    // Reads one answer of the many asked for, so the rest is pending when the client leaves.
    EXPECT_EQ(d.cti(10, 3000), odpovedHostitele(hostitel, vzory[0]));
    // Lets further answers pile up unread before the terminal is closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    d.odejdi();
    // Gives mcu-arm time to notice that the client has gone before the next one opens the
    // terminal.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    d.prijd();
    ASSERT_TRUE(d.ok());
    // The query comes first because the firmware may hold part of a frame from the old client; it
    // clears that, so the picture starts on a frame boundary.
    d.posli("?" + vzory[5].substr(0, 88));
    const std::string ocekavano = odpovedNaDotaz(Profil::Int8) + odpovedHostitele(hostitel, vzory[5]);
    EXPECT_EQ(d.cti(ocekavano.size(), 3000), ocekavano);
    EXPECT_EQ(d.cti(1, 200), "");
}

#ifdef WB_NETTRAIN_CLI
// A client that floods queries and leaves: the answers it left are not the
// next client's, so verify after it agrees, twice in a row.
TEST(McuArm, AQueryFloodIsNotTheNextClientsAnswer) {
    BEZ_QEMU_PRESKOC();
    wbtest::Process sim;
    ASSERT_TRUE(sim.start({WB_MCU_ARM, WB_ARM_ELF_INT8}));
    const int fd = wbtest::openTerminal(sim.firstLine());
    ASSERT_GE(fd, 0);
    // At 20 bytes an answer for int8, this asks for 40,000 bytes, of which the client reads one.
    ASSERT_TRUE(wbtest::writeAll(fd, std::string(2000, '?')));
    // Waiting for the first byte makes sure the firmware is already answering when the client
    // leaves.
    EXPECT_EQ(wbtest::readFor(fd, 1, 2000), "?");
    close(fd);
    for (int i = 0; i < 2; ++i) {
        wbtest::RunOptions o;
        o.mergeErr = true;
        o.timeoutMs = 60000;
        const wbtest::RunResult r = wbtest::run(
            {WB_NETTRAIN_CLI, "verify", "--port", sim.firstLine(), "--profile", "int8", WB_KOEFICIENTY, k_vzory}, o);
        EXPECT_EQ(r.status, 0) << "run " << i << "\n" << r.out;
        EXPECT_NE(r.out.find("Shoda: 100/100\n"), std::string::npos) << r.out;
    }
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}
#endif

// --stack: after every profile's answers to the bundled pictures, the peak
// of the stack the firmware's start-up pattern shows: more than main's and
// the core's frames take, far less than the SRAM, more for float's sums than
// for int8's; the monitor's socket and its folder are gone afterwards.
TEST(McuArm, MeasuresThePeakStack) {
    BEZ_QEMU_PRESKOC();
    std::string ramce;
    for (const std::string& v : wbtest::readLines(k_vzory)) ramce += v.substr(0, 88);
    std::map<std::string, long> spicka;
    for (const Profil_& p :
         {Profil_{"float", WB_ARM_ELF_FLOAT}, Profil_{"int8", WB_ARM_ELF_INT8}, Profil_{"int16", WB_ARM_ELF_INT16}}) {
        // Two folders, because the error output is written to the first: in the second it would
        // spoil the check that nothing is left there.
        wbtest::TempDir slozka("arm_test"), docasna("arm_test_tmp");
        const std::string zpravy = slozka / "stderr";
        {
            // Set before the start, so that the child inherits it. It is declared ahead of sim and
            // therefore restored only after sim is destroyed.
            wbtest::ScopedEnv tmp("TMPDIR", docasna.path());
            wbtest::Process sim;
            // exec makes the shell become mcu-arm, so the signal sent by stop() reaches mcu-arm
            // itself and not a shell around it.
            ASSERT_TRUE(
                sim.start({"/bin/sh", "-c", std::string("exec ") + WB_MCU_ARM + " --stack " + p.elf + " 2>" + zpravy}));
            const int fd = wbtest::openTerminal(sim.firstLine());
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(wbtest::writeAll(fd, "?" + ramce));
            // The query's answer, then ten bytes a picture.
            const std::size_t delka = std::strlen(p.nazev) + 16 + 1000;
            // The whole output has to arrive before the stop, or the peak would not cover all the
            // pictures.
            EXPECT_EQ(wbtest::readFor(fd, delka, 120000).size(), delka) << p.nazev;
            close(fd);
            EXPECT_EQ(sim.stop(SIGTERM), 0);
        }
        // Read only after stop() has returned the exit status, when the process has finished
        // writing.
        const std::string text = wbtest::readFile(zpravy);
        // Stays -1 if the message cannot be parsed, so the lower bound below fails as well.
        long bajtu = -1;
        EXPECT_EQ(std::sscanf(text.c_str(), "mcu-arm: stack peak %ld bytes; data and bss 272 bytes, SRAM 65536 bytes\n",
                              &bajtu),
                  1)
            << text;
        EXPECT_GT(bajtu, 100) << p.nazev;
        EXPECT_LT(bajtu, 1024) << p.nazev;
        spicka[p.nazev] = bajtu;
        EXPECT_TRUE(std::filesystem::is_empty(docasna.path())) << p.nazev << ": the monitor's folder is left";
    }
    EXPECT_GT(spicka["float"], spicka["int8"]);
}

// The children of a process, from /proc.
std::vector<pid_t> deti(pid_t rodic) {
    std::vector<pid_t> v;
    std::ifstream f("/proc/" + std::to_string(rodic) + "/task/" + std::to_string(rodic) + "/children");
    for (pid_t p; f >> p;) v.push_back(p);
    return v;
}

// A zombie counts as ended: it no longer runs and only waits for its parent to collect it.
bool zije(pid_t p) {
    std::ifstream f("/proc/" + std::to_string(p) + "/stat");
    std::string s;
    if (!std::getline(f, s)) return false;
    // The line reads "42 (name) S ...", and the name may itself hold spaces and brackets, so the
    // last ')' marks its end. The state letter stands two characters further on.
    const std::size_t z = s.rfind(')');
    return z != std::string::npos && z + 2 < s.size() && s[z + 2] != 'Z';
}

// Polls every 10 ms, so 3000 means up to 300 rounds. waitpid is no use here, as qemu is a child of
// mcu-arm and not of the test.
bool skonci(pid_t p, int ms) {
    for (int i = 0; i < ms / 10 && zije(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !zije(p);
}

// However mcu-arm ends, qemu ends with it; qemu ending by itself ends
// mcu-arm with status 1 and says so.
TEST(McuArm, EndsWithQemu) {
    BEZ_QEMU_PRESKOC();
    struct Pripad {
        const char* jak;
        // One of the two signals is 0 in each case, which selects the process to hit. Status 128 +
        // SIGKILL, 137, stands for an mcu-arm that died of the signal itself.
        int signalMcu, signalQemu, status;
    } pripady[] = {
        {"SIGTERM", SIGTERM, 0, 0},     {"SIGINT", SIGINT, 0, 0},
        {"SIGHUP", SIGHUP, 0, 0},       {"SIGKILL", SIGKILL, 0, 128 + SIGKILL},
        {"qemu killed", 0, SIGKILL, 1},
    };
    for (const Pripad& p : pripady) {
        wbtest::TempDir slozka("arm_test");
        wbtest::Process sim;
        const std::string zpravy = slozka / "stderr";
        ASSERT_TRUE(
            sim.start({"/bin/sh", "-c", std::string("exec ") + WB_MCU_ARM + " " + WB_ARM_ELF_INT8 + " 2>" + zpravy}))
            << p.jak;
        std::vector<pid_t> qemu;
        // The terminal's path may be out before qemu shows up in /proc, so this looks for up to
        // about a second. It relies on the exec above: sim.pid() is mcu-arm's own number.
        for (int i = 0; i < 100 && qemu.empty(); ++i) {
            qemu = deti(sim.pid());
            if (qemu.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(qemu.size(), 1u) << p.jak;
        if (p.signalQemu) {
            kill(qemu[0], p.signalQemu);
            // Nothing is sent to mcu-arm here: it has to notice the death of its child and end by
            // itself within five seconds.
            EXPECT_EQ(sim.wait(5000), p.status) << p.jak;
            EXPECT_NE(wbtest::readFile(zpravy).find("mcu-arm: qemu-system-arm ended by signal 9"), std::string::npos)
                << p.jak << ": " << wbtest::readFile(zpravy);
        } else {
            EXPECT_EQ(sim.stop(p.signalMcu), p.status) << p.jak;
            EXPECT_EQ(wbtest::readFile(zpravy), "") << p.jak << ": qemu's warnings stay unshown";
        }
        // This matters most for SIGKILL, after which mcu-arm has no chance to run any cleanup of
        // its own.
        EXPECT_TRUE(skonci(qemu[0], 3000)) << p.jak << ": qemu " << qemu[0] << " still runs";
    }
}

std::string bajty(const std::string& soubor) { return wbtest::readFile(soubor); }

// The ELF with a change made to its first program header or its bytes.
std::string upraveny(const std::string& elf, void (*uprav)(std::string& data, Elf32_Phdr& ph)) {
    std::string data = bajty(elf);
    Elf32_Ehdr h;
    // Copied out with memcpy because bytes in a string need not be aligned for the struct.
    std::memcpy(&h, data.data(), sizeof h);
    Elf32_Phdr ph;
    std::memcpy(&ph, data.data() + h.e_phoff, sizeof ph);
    uprav(data, ph);
    // Written back after the change, so edits to the program header must go through ph: the same
    // bytes changed in data would be overwritten here.
    std::memcpy(&data[h.e_phoff], &ph, sizeof ph);
    return data;
}

// What mcu-arm refuses before it starts qemu, each with status 2 and a
// message; nothing hangs on a FIFO.
TEST(McuArm, RefusesWhatItCannotRun) {
    // No skip without qemu in this test, since the refusals come before qemu is needed.
    wbtest::TempDir slozka("arm_test");
    const std::string fifo = slozka / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string elf = bajty(WB_ARM_ELF_INT8);
    ASSERT_GT(elf.size(), sizeof(Elf32_Ehdr));
    struct Pripad {
        std::string nazev, obsah, text;
    } pripady[] = {
        {"text.elf", "0001100000\n", "not an ELF file"},
        {"prazdny.elf", "", "not an ELF file"},
        {"hostitel.elf", bajty(WB_MCU_ARM), "not an ARM firmware ELF file"},
        {"kratky.elf", elf.substr(0, sizeof(Elf32_Ehdr) + 8), "damaged ELF file (program headers outside the file)"},
        {"segment.elf", upraveny(WB_ARM_ELF_INT8, [](std::string&, Elf32_Phdr& ph) { ph.p_filesz = 0x7fffffff; }),
         "damaged ELF file (a segment outside the file)"},
        // Linked for an STM32's flash, which is not where this chip has it.
        {"stm32.elf",
         upraveny(WB_ARM_ELF_INT8,
                  [](std::string&, Elf32_Phdr& ph) {
                      ph.p_vaddr += 0x08000000u;
                      ph.p_paddr += 0x08000000u;
                  }),
         "does not fit the LM3S6965"},
        {"bez_vektoru.elf",
         upraveny(WB_ARM_ELF_INT8, [](std::string& d, Elf32_Phdr& ph) { std::memset(&d[ph.p_offset + 4], 0, 4); }),
         "no vector table at address 0"},
    };
    // Paths that are not ordinary files with contents; the cases from the table are written to the
    // folder and added below.
    std::vector<std::pair<std::string, std::string>> soubory = {{fifo, "not a regular file"},
                                                                {slozka.path(), "not a regular file"},
                                                                {slozka / "zadny.elf", "No such file or directory"}};
    for (const Pripad& p : pripady) {
        ASSERT_TRUE(wbtest::writeFile(slozka / p.nazev, p.obsah));
        soubory.emplace_back(slozka / p.nazev, p.text);
    }
    for (const auto& [soubor, text] : soubory) {
        wbtest::RunOptions o;
        // Turns a wait on the FIFO, which has no writer, into a failure instead of a hanging test
        // run.
        o.timeoutMs = 10000;
        const wbtest::RunResult r = wbtest::run({WB_MCU_ARM, soubor}, o);
        EXPECT_EQ(r.status, 2) << soubor << "\n" << r.err;
        EXPECT_EQ(r.out, "") << soubor << ": no terminal for what does not run";
        EXPECT_NE(r.err.find("mcu-arm: " + soubor + ": " + text), std::string::npos) << r.err;
    }
}

TEST(McuArm, CommandLine) {
    // Serves as the entire PATH in the last case, so qemu is not found even on a machine that has
    // it.
    wbtest::TempDir prazdna("arm_test");
    struct Pripad {
        std::vector<std::string> argv;
        int status;
        std::string text;
    } pripady[] = {
        {{WB_MCU_ARM}, 2, "usage: mcu-arm"},
        {{WB_MCU_ARM, "--fast", WB_ARM_ELF_INT8}, 2, "usage: mcu-arm"},
        {{WB_MCU_ARM, WB_ARM_ELF_INT8, WB_ARM_ELF_INT16}, 2, "usage: mcu-arm"},
        {{WB_MCU_ARM, "--stack"}, 2, "usage: mcu-arm [--stack] FIRMWARE.elf"},
        {{WB_MCU_ARM, "--help"}, 0, "lm3s6965evb"},
        // A firmware that would run, on a machine without qemu.
        {{"/usr/bin/env", "PATH=" + prazdna.path(), WB_MCU_ARM, WB_ARM_ELF_INT8},
         2,
         "mcu-arm: qemu-system-arm is not installed (Debian's package qemu-system-arm)"},
    };
    for (const Pripad& p : pripady) {
        wbtest::RunOptions o;
        // Both streams are joined, so the table need not say whether a text goes to the output or
        // the error output.
        o.mergeErr = true;
        o.timeoutMs = 10000;
        const wbtest::RunResult r = wbtest::run(p.argv, o);
        EXPECT_EQ(r.status, p.status) << p.argv.back() << "\n" << r.out;
        EXPECT_NE(r.out.find(p.text), std::string::npos) << r.out;
    }
}

}  // namespace
