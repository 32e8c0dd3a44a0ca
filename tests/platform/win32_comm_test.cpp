// The comm device of the POSIX Win32 layer over pseudo-terminals.
#include "platform/win32/diagnostics.h"
#include "platform/win32/line_settings.h"
#include "platform/win32/win32.h"
#include "tests/support/Child.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"
#include "tests/support/Threads.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// The name is resolved through the environment variable of the same name, which the tests point at
// a pseudo-terminal. The overlapped flag is required, since an open without it is refused.
HANDLE open_port(const char* name = "COM4") {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

// Linux lists one entry per thread of the process here. Names starting with a dot are the
// directory's own entries and are not counted; if the directory cannot be opened the result is 0.
int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Builds a control block without flow control: the fields not set here stay zero from the memset.
// Parity checking is switched on only when there is a parity. The two flow characters are distinct
// so that a test can find each one again in the termios.
DCB line(DWORD baud, BYTE size, BYTE parity, BYTE stop) {
    DCB d;
    std::memset(&d, 0, sizeof d);
    d.DCBlength = sizeof d;
    d.BaudRate = baud;
    d.fBinary = 1;
    d.fParity = parity != NOPARITY;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    d.ByteSize = size;
    d.Parity = parity;
    d.StopBits = stop;
    d.XonChar = 0x13;
    d.XoffChar = 0x19;
    return d;
}

// An overlapped record with its own manual-reset event.
struct Overlapped {
    Overlapped() {
        std::memset(&ov, 0, sizeof ov);
        // With manual reset a successful wait does not clear the event, so done() may be asked
        // again and GetOverlappedResult still finds it set.
        ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    // The record and its event end together, so a test with an operation still pending closes the
    // port before this runs.
    ~Overlapped() { CloseHandle(ov.hEvent); }
    bool done(DWORD ms) { return WaitForSingleObject(ov.hEvent, ms) == WAIT_OBJECT_0; }
    OVERLAPPED ov;
};

// Gives each test a pseudo-terminal, the port opened on it and a second descriptor on the same
// device. env is initialised from pty and so must be declared after it. TearDown runs before the
// members are destroyed, so the port closes while the terminal still exists.
class Win32CommTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        // The test's own descriptor, to read the line settings back.
        device = ::open(pty.slave().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(device, 0);
        // The port comes after the test's own descriptor, because an open port may keep later
        // openers out.
        port = open_port();
        ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
        // 9600 baud is the known starting point; the test of refused settings checks that it is
        // still in force.
        DCB d = line(9600, 8, NOPARITY, ONESTOPBIT);
        ASSERT_TRUE(SetCommState(port, &d));
    }
    void TearDown() override {
        // A test that closes the port itself sets it to INVALID_HANDLE_VALUE, which keeps the
        // handle from being closed twice.
        if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
        if (device >= 0) ::close(device);
    }
    // The line settings as the device has them.
    termios settings() {
        termios t;
        std::memset(&t, 0, sizeof t);
        EXPECT_EQ(tcgetattr(device, &t), 0);
        return t;
    }
    wbtest::Pty pty;
    wbtest::ScopedEnv env{"COM4", pty.slave()};
    int device = -1;
    HANDLE port = INVALID_HANDLE_VALUE;
};

TEST_F(Win32CommTest, AReadCompletesOnlyWhenItsCountHasArrived) {
    Overlapped o;
    char buffer[8] = {};
    DWORD n = 99;
    EXPECT_FALSE(ReadFile(port, buffer, 5, nullptr, &o.ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    // FALSE asks without waiting, so an unfinished read reports ERROR_IO_INCOMPLETE.
    EXPECT_FALSE(GetOverlappedResult(port, &o.ov, &n, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

    ASSERT_TRUE(pty.writeAll("abc"));
    // Three of the five bytes are there, and the read must stay pending instead of completing
    // short.
    EXPECT_FALSE(o.done(50));
    ASSERT_TRUE(pty.writeAll("de"));
    ASSERT_TRUE(o.done(5000));
    ASSERT_TRUE(GetOverlappedResult(port, &o.ov, &n, FALSE));
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
}

TEST_F(Win32CommTest, GetOverlappedResultCanWaitForTheCompletion) {
    Overlapped o;
    char buffer[3] = {};
    ASSERT_FALSE(ReadFile(port, buffer, 3, nullptr, &o.ov));
    // The bytes come only once this thread blocks in the wait.
    const pid_t self = wbtest::threadId();
    bool waited = false;
    std::thread peer([&] {
        waited = wbtest::waitUntilAsleep(self);
        pty.writeAll("pqr");
    });
    DWORD n = 0;
    EXPECT_TRUE(GetOverlappedResult(port, &o.ov, &n, TRUE));
    // The join comes before waited is read, as the peer writes it.
    peer.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buffer, 3), "pqr");
}

TEST_F(Win32CommTest, AReadOfBytesAlreadyThereCompletesAtOnce) {
    ASSERT_TRUE(pty.writeAll("xyz"));
    Overlapped first;
    char buffer[4] = {};
    // Wait until the bytes are in, by a read that takes the first of them.
    ReadFile(port, buffer, 1, nullptr, &first.ov);
    ASSERT_TRUE(first.done(5000));
    Overlapped o;
    DWORD n = 0;
    // With the bytes already in, the call returns TRUE and fills n directly, with no pending state
    // in between.
    EXPECT_TRUE(ReadFile(port, buffer + 1, 2, &n, &o.ov));
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(o.done(0));  // the event is set as well
    EXPECT_EQ(std::string(buffer, 3), "xyz");
}

TEST_F(Win32CommTest, AWriteCompletesWhenEveryByteHasGone) {
    // More than the pseudo-terminal holds, so the write waits for the reader.
    std::string block(100000, '\0');
    // 7 is odd, so the pattern runs through all 256 byte values before it repeats. Control
    // characters are among them and must pass unaltered, and a piece lost or sent twice would
    // normally shift what follows.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    Overlapped o;
    EXPECT_FALSE(WriteFile(port, block.data(), static_cast<DWORD>(block.size()), nullptr, &o.ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(o.done(50));
    // Reading at the other end makes room, which lets the rest of the write go out.
    EXPECT_EQ(pty.readExact(block.size()), block);
    ASSERT_TRUE(o.done(5000));
    DWORD n = 0;
    ASSERT_TRUE(GetOverlappedResult(port, &o.ov, &n, FALSE));
    EXPECT_EQ(n, block.size());
}

TEST_F(Win32CommTest, AHangUpFailsThePendingReadAndLaterOperations) {
    Overlapped o;
    char buffer[4];
    ASSERT_FALSE(ReadFile(port, buffer, 4, nullptr, &o.ov));
    // Two of the four bytes arrive before the hang-up, so the read is partly filled when it fails.
    ASSERT_TRUE(pty.writeAll("ab"));
    EXPECT_FALSE(o.done(30));
    pty.hangUp();
    ASSERT_TRUE(o.done(5000));
    DWORD n = 0;
    EXPECT_FALSE(GetOverlappedResult(port, &o.ov, &n, FALSE));
    // Kept in a variable so that both checks look at the same code. The exact error is left open;
    // it only has to be a real failure and not a pending state.
    DWORD error = GetLastError();
    EXPECT_NE(error, ERROR_IO_PENDING);
    EXPECT_NE(error, ERROR_SUCCESS);
    EXPECT_LE(n, 2u);

    Overlapped again;
    // After the hang-up a new operation must fail at once. A pending one would never complete.
    EXPECT_FALSE(ReadFile(port, buffer, 1, nullptr, &again.ov));
    EXPECT_NE(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(WriteFile(port, "x", 1, nullptr, &again.ov));
    EXPECT_NE(GetLastError(), ERROR_IO_PENDING);
}

TEST_F(Win32CommTest, APseudoTerminalHasNoModemLinesSoALineWaitStaysPending) {
    ASSERT_TRUE(SetCommMask(port, EV_RING | EV_RLSD));
    Overlapped o;
    DWORD events = 0;
    EXPECT_FALSE(WaitCommEvent(port, &events, &o.ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(o.done(60));
    DWORD status = 0;
    EXPECT_FALSE(GetCommModemStatus(port, &status));
    CloseHandle(port);  // while the record still exists
    port = INVALID_HANDLE_VALUE;
    // A zero wait suffices because the event is already set when CloseHandle returns.
    EXPECT_TRUE(o.done(0));
}

// CloseHandle ends each kind of pending operation, and the record may go at once.
TEST_F(Win32CommTest, ClosingThePortAbortsPendingOperationsAndLeavesNoThread) {
    int threads_before = 0;
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind == 0 ? "read" : kind == 1 ? "line wait" : "write");
        // Counted once, while the first port is open, and used for all three rounds. A worker left
        // behind by an early round thus shows in the later ones as well.
        if (kind == 0) threads_before = thread_count() - 1;  // less this port's worker
        // On the heap, so that the record can be freed directly after the close and before the
        // port is opened again.
        auto o = std::make_unique<Overlapped>();
        // Static storage outlives each operation and keeps 200000 bytes off the stack. The size is
        // more than the terminal takes, so the write stays pending.
        static char buffer[200000];
        DWORD events = 0;
        BOOL started = TRUE;
        if (kind == 0) started = ReadFile(port, buffer, 10, nullptr, &o->ov);
        if (kind == 1) {
            ASSERT_TRUE(SetCommMask(port, EV_RLSD));
            started = WaitCommEvent(port, &events, &o->ov);
        }
        if (kind == 2) started = WriteFile(port, buffer, sizeof buffer, nullptr, &o->ov);
        EXPECT_FALSE(started);
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
        EXPECT_FALSE(o->done(20));

        ASSERT_TRUE(CloseHandle(port));
        EXPECT_TRUE(o->done(0));
        DWORD n = 0;
        EXPECT_FALSE(GetOverlappedResult(port, &o->ov, &n, FALSE));
        // The close itself must finish the operation with the abort code, and the result can still
        // be read from the record although the port is gone.
        EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
        o.reset();  // nothing writes to it any more
        EXPECT_EQ(thread_count(), threads_before);

        pty.readExact(sizeof buffer, 50);  // drop what the write got out
        // The new port serves the next round; the one from the last round is closed by TearDown.
        port = open_port();
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
    }
}

TEST_F(Win32CommTest, APortInUseFailsLikeAMissingOne) {
    // Cleared first, so the code checked below must come from the failed open.
    SetLastError(0);
    EXPECT_EQ(open_port(), INVALID_HANDLE_VALUE);
    // The handle value is the same as for a missing port; only the error code tells the two apart.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(port);
    port = INVALID_HANDLE_VALUE;

    // A lock held by another opener counts as in use too.
    int fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file description, so this lock conflicts with the port's own even
    // inside one process. Closing the descriptor below gives it up.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(open_port(), INVALID_HANDLE_VALUE);
    ::close(fd);
    port = open_port();
    EXPECT_NE(port, INVALID_HANDLE_VALUE);
}

// As an ordinary user, whom a device left exclusive would lock out: while
// the port is open its lock keeps every other claimant off, and once it is
// closed the same user (a second mcu-link against one mcu-sim) can open it
// again.
TEST(Win32CommUser, AClosedPortLeavesTheDeviceFreeForAnOrdinaryUser) {
    // The steps run in a child process, which reports back only a number. Each return value in the
    // lambda is an index into this table, so the two must be changed together.
    static const char* const steps[] = {
        "",
        "no pseudo-terminal",
        "the port did not open",
        "another opener got the lock while the port was open",
        "a second port got in while the port was open",
        "the device could not be opened after the port closed",
        "the port did not open again",
    };
    int step = wbtest::asOrdinaryUser([] {
        wbtest::Pty pty;  // made by the user, so the device is theirs
        if (!pty.ok()) return 1;
        setenv("COM4", pty.slave().c_str(), 1);
        // The second round opens the port after a close. A failure there means the device was not
        // given back, hence step 6 in place of 2.
        for (int round = 0; round < 2; ++round) {
            HANDLE h = open_port();
            if (h == INVALID_HANDLE_VALUE) return round == 0 ? 2 : 6;
            int fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            // A failed open is as good as a refused lock: either way the other claimant was kept
            // off. LOCK_NB makes a held lock fail at once, where a plain request would block.
            const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0) ::close(fd);
            if (locked) return 3;
            if (open_port() != INVALID_HANDLE_VALUE) return 4;
            CloseHandle(h);
            // Opened directly and not as a port, which tests the device's exclusive mode apart
            // from the lock.
            fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return 5;
            ::close(fd);
        }
        return 0;
    });
    // The skip comes first because its code is no index into the table.
    if (step == wbtest::k_noOrdinaryUser) GTEST_SKIP() << "running as root without the right to become another user";
    // Results from 100 up stand for a signal, for example 111 for signal 11. Stopping here keeps
    // steps[step] within the table.
    ASSERT_LT(step, 100) << "the child died of signal " << step - 100;
    EXPECT_EQ(step, 0) << steps[step];
}

// A descriptor that outlives the port's close (a forked child keeps a copy)
// holds neither the device's exclusive mode nor its lock.
TEST(Win32CommUser, ACopyOfThePortsDescriptorKeepsNeitherExclusiveModeNorTheLock) {
    static const char* const steps[] = {
        "",         "no pseudo-terminal",          "the port did not open",
        "no child", "the device stayed exclusive", "the lock lived on",
    };
    int step = wbtest::asOrdinaryUser([] {
        wbtest::Pty pty;
        if (!pty.ok()) return 1;
        setenv("COM4", pty.slave().c_str(), 1);
        HANDLE h = open_port();
        if (h == INVALID_HANDLE_VALUE) return 2;
        // The pipe keeps the child alive: it blocks in read until the parent closes the write end.
        int hold[2];
        if (::pipe(hold) != 0) return 3;
        pid_t child = ::fork();
        if (child < 0) return 3;
        // The child has to close its own copy of the write end first, or its read would never see
        // the end of the pipe.
        if (child == 0) {  // keeps its copies until the pipe closes
            ::close(hold[1]);
            char c;
            while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {}
            ::_exit(0);
        }
        ::close(hold[0]);
        // The child still holds a copy of the port's descriptor. A flock lock lasts until it is
        // released or the last copy is closed, so closing the parent's copy alone would not free
        // it.
        CloseHandle(h);
        int result = 0;
        int fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) result = 4;
        else if (flock(fd, LOCK_EX | LOCK_NB) != 0) result = 5;
        // From here the order matters: the pipe's write end is closed before waitpid, since the
        // child exits only then and the wait would otherwise not return.
        if (fd >= 0) ::close(fd);
        ::close(hold[1]);
        ::waitpid(child, nullptr, 0);
        return result;
    });
    if (step == wbtest::k_noOrdinaryUser) GTEST_SKIP() << "running as root without the right to become another user";
    // As above, signals are sorted out before the code is used as an index.
    ASSERT_LT(step, 100) << "the child died of signal " << step - 100;
    EXPECT_EQ(step, 0) << steps[step];
}

// A program killed while it holds the port (SIGKILL: nothing of it runs)
// leaves the device free at once, though the simulator's side of the
// pseudo-terminal stays open; while it lived, another program's port was
// refused.
TEST(Win32CommUser, AKilledProgramLeavesThePortFreeAtOnceForAnOrdinaryUser) {
    static const char* const steps[] = {
        "",
        "no pseudo-terminal",
        "no child",
        "the child's port did not open",
        "another program's port got in while the child held it",
        "the device could not be opened after the child was killed",
        "the port did not open after the child was killed",
    };
    int step = wbtest::asOrdinaryUser([] {
        wbtest::Pty pty;  // the simulator's side stays open throughout
        if (!pty.ok()) return 1;
        setenv("COM4", pty.slave().c_str(), 1);
        // The child tells through this pipe whether its port is open, so the parent does not try
        // the device too early.
        int ready[2];
        if (::pipe(ready) != 0) return 2;
        const pid_t child = ::fork();
        if (child < 0) return 2;
        if (child == 0) {
            ::close(ready[0]);
            const char c = open_port() != INVALID_HANDLE_VALUE ? 'y' : 'n';
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            // The port stays open until the kill; no normal close or exit code gets to run.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // Stays 0 if the child dies before writing: the parent has closed its write end, so the
        // read then returns 0 and the step becomes 3.
        char c = 0;
        while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {}
        ::close(ready[0]);
        int result = 0;
        if (c != 'y') result = 3;
        else if (HANDLE h = open_port(); h != INVALID_HANDLE_VALUE) {
            // A port that wrongly opened is closed again before the child is killed.
            CloseHandle(h);
            result = 4;
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Looked at only after the child has been killed and reaped, so a failed step leaves no
        // process behind.
        if (result) return result;
        // waitpid has returned, so the child's descriptors are closed and the device must be free
        // without any delay.
        const int fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return 5;
        ::close(fd);
        HANDLE h = open_port();
        if (h == INVALID_HANDLE_VALUE) return 6;
        CloseHandle(h);
        return 0;
    });
    if (step == wbtest::k_noOrdinaryUser) GTEST_SKIP() << "running as root without the right to become another user";
    ASSERT_LT(step, 100) << "the child died of signal " << step - 100;
    EXPECT_EQ(step, 0) << steps[step];
}

// Line settings as a user's terminal may have them, not the port's.
termios cooked(int fd) {
    termios t;
    std::memset(&t, 0, sizeof t);
    tcgetattr(fd, &t);
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_cc[VINTR] = 3;
    t.c_cc[VMIN] = 1;
    // VTIME and the speed below differ from what the port sets, so a change by the port and its
    // undoing can both be seen.
    t.c_cc[VTIME] = 5;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    tcsetattr(fd, TCSANOW, &t);
    // Read back because the device may keep only part of what it was told. Later comparisons need
    // the settings as they really are.
    tcgetattr(fd, &t);
    return t;
}

// Compared field by field with the speeds taken through their accessors; comparing the raw
// structures could trip over padding.
bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

termios now(int fd) {
    termios t;
    // If tcgetattr fails, the result is all zeros and not stack garbage.
    std::memset(&t, 0, sizeof t);
    tcgetattr(fd, &t);
    return t;
}

// A terminal given as the port (verify --port $(tty)) is left as it was
// found: when the port closes, and when the program exits with it open.
TEST(Win32CommSettings, ThePortPutsBackTheLineSettingsItFound) {
    for (const bool exits : {false, true}) {
        SCOPED_TRACE(exits ? "the program exits with the port open" : "the port is closed");
        wbtest::Pty pty;
        ASSERT_TRUE(pty.ok());
        wbtest::ScopedEnv env{"COM4", pty.slave()};
        const int device = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(device, 0);
        const termios before = cooked(device);
        // One of the two cases ends the whole process with the port open, so both run in a child
        // and report by number.
        const int r = wbtest::inChild([&] {
            HANDLE h = open_port();
            if (h == INVALID_HANDLE_VALUE) return 1;
            DCB d = line(9600, 7, EVENPARITY, TWOSTOPBITS);
            if (!SetCommState(h, &d)) return 2;
            // Makes sure that the port did change something; otherwise finding the old settings
            // afterwards would prove nothing.
            if (sameSettings(now(device), before)) return 3;
            // std::exit runs the exit handlers and static destructors, which _exit would skip. The
            // code 0 says that the earlier steps passed.
            if (exits) std::exit(0);
            CloseHandle(h);
            return sameSettings(now(device), before) ? 0 : 4;
        });
        EXPECT_EQ(r, 0) << "1: no port, 2: no settings, 3: the port left them as they were, 4: not put back";
        // For the exit case this is the only check that the settings came back, as the child is
        // gone by then.
        EXPECT_TRUE(sameSettings(now(device), before));
        ::close(device);
    }
}

// A forked child that exits leaves the settings to the parent, whose port
// is still open.
TEST(Win32CommSettings, AForkedChildThatExitsLeavesTheParentsSettings) {
    wbtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    wbtest::ScopedEnv env{"COM4", pty.slave()};
    const int device = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(device, 0);
    const termios before = cooked(device);
    const int r = wbtest::inChild([&] {
        HANDLE h = open_port();
        if (h == INVALID_HANDLE_VALUE) return 1;
        DCB d = line(9600, 8, NOPARITY, ONESTOPBIT);
        if (!SetCommState(h, &d)) return 2;
        // The settings as the port made them, to be compared after the inner child has exited.
        const termios port = now(device);
        // The inner child inherits whatever the port registered to run at exit, and std::exit runs
        // it there. It must not touch a terminal that the parent is still using.
        if (wbtest::inChild([]() -> int { std::exit(0); }) != 0) return 3;
        // Compared before CloseHandle, which puts the old settings back by design.
        const bool kept = sameSettings(now(device), port);
        CloseHandle(h);
        return kept ? 0 : 4;
    });
    EXPECT_EQ(r, 0) << "1: no port, 2: no settings, 3: the child failed, 4: the child's exit put them back";
    EXPECT_TRUE(sameSettings(now(device), before));
    ::close(device);
}

// One set of line parameters in Win32 terms, followed by the termios values expected from it.
struct LineCase {
    DWORD baud;
    BYTE size, parity, stop;
    speed_t speed;
    tcflag_t csize, parity_flags;
    bool two_stop;
};
// The rows cover each parity and each size from 5 to 8. Mark and space parity both use CMSPAR:
// with PARODD it is mark, without it space.
const LineCase line_cases[] = {
    {9600, 8, NOPARITY, ONESTOPBIT, B9600, CS8, 0, false},
    {19200, 7, EVENPARITY, ONESTOPBIT, B19200, CS7, PARENB, false},
    {115200, 5, ODDPARITY, TWOSTOPBITS, B115200, CS5, PARENB | PARODD, true},
    {300, 6, MARKPARITY, TWOSTOPBITS, B300, CS6, PARENB | PARODD | CMSPAR, true},
    {4800, 8, SPACEPARITY, ONESTOPBIT, B4800, CS8, PARENB | CMSPAR, false},
};

// Beyond the absence of flow control and translation, this wants modem lines ignored (CLOCAL), the
// receiver on, and reads that wait for at least one byte with no timer.
void expect_raw_without_flow_control(const termios& t) {
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(Win32LineSettings, TheControlBlockBecomesTermios) {
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.baud);
        termios t;
        std::memset(&t, 0, sizeof t);
        // Starts from flags that a raw line must not have, so the test fails if apply_dcb only
        // sets bits and does not clear old ones. PARENB must go in the row without parity.
        t.c_lflag = ICANON | ECHO | ISIG;
        t.c_iflag = ICRNL | IXON;
        t.c_oflag = OPOST;
        t.c_cflag = CRTSCTS | PARENB;
        DCB d = line(c.baud, c.size, c.parity, c.stop);
        ASSERT_EQ(win32_detail::apply_dcb(d, t), ERROR_SUCCESS);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, c.csize);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity_flags);
        // Checking of incoming parity has to follow the parity setting.
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != NOPARITY);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
        expect_raw_without_flow_control(t);
    }
}

TEST(Win32LineSettings, FlowControlIsOnlyWhatTheBlockAsksFor) {
    termios t{};
    DCB d = line(9600, 8, NOPARITY, ONESTOPBIT);
    // line() leaves these three at zero. Here they ask for hardware handshake and for software
    // flow control in both directions.
    d.fOutxCtsFlow = 1;
    d.fOutX = 1;
    d.fInX = 1;
    ASSERT_EQ(win32_detail::apply_dcb(d, t), ERROR_SUCCESS);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    // The start and stop characters come from XonChar and XoffChar as line() set them.
    EXPECT_EQ(t.c_cc[VSTART], 0x13);
    EXPECT_EQ(t.c_cc[VSTOP], 0x19);
}

// A pseudo-terminal keeps 8 data bits without parity whatever it is told;
// the speed, the stop bits and the raw mode do reach it.
TEST_F(Win32CommTest, TheLineSettingsReachTheDevice) {
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.baud);
        DCB d = line(c.baud, c.size, c.parity, c.stop);
        ASSERT_TRUE(SetCommState(port, &d));
        // Read through the test's own descriptor, so it shows the device and not what the port
        // remembers.
        termios t = settings();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
        expect_raw_without_flow_control(t);
    }
}

TEST_F(Win32CommTest, SettingsItCannotApplyAreRefusedAndChangeNothing) {
    DCB bad[6];
    // The common base is valid and matches a row of line_cases, so each refusal is due to the one
    // field changed below. Its 19200 baud would also show if it slipped through to the device.
    for (DCB& d : bad) d = line(19200, 7, EVENPARITY, ONESTOPBIT);
    bad[0].BaudRate = 12345;
    bad[1].ByteSize = 9;
    bad[2].ByteSize = 4;
    bad[3].StopBits = ONE5STOPBITS;
    bad[4].fOutxDsrFlow = 1;
    bad[5].Parity = 7;
    for (DCB& d : bad) {
        EXPECT_FALSE(SetCommState(port, &d));
        termios t = settings();
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));  // from SetUp
        // A zeroed termios shows that a refused block leaves the control flags unwritten.
        termios untouched{};
        EXPECT_NE(win32_detail::apply_dcb(d, untouched), ERROR_SUCCESS);
        EXPECT_EQ(untouched.c_cflag, 0u);
    }
    // All zeros means no timeouts, which suits reads that wait for their full count. A single
    // nonzero value is refused instead of being ignored.
    COMMTIMEOUTS none{0, 0, 0, 0, 0}, some{0, 0, 100, 0, 0};
    EXPECT_TRUE(SetCommTimeouts(port, &none));
    EXPECT_FALSE(SetCommTimeouts(port, &some));
    EXPECT_TRUE(SetCommMask(port, 0));
    EXPECT_FALSE(SetCommMask(port, 0x0001 /* received characters */));
}

TEST(Win32CommNames, OnlyComNamesAreOpened) {
    wbtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    wbtest::ScopedEnv env("COM4", pty.slave());
    // The name is accepted in lower case and with the Win32 device prefix as well, and still finds
    // the variable COM4.
    for (const char* name : {"COM4", "com4", "\\\\.\\COM4"}) {
        HANDLE h = open_port(name);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
        CloseHandle(h);
    }
    wbtest::ScopedEnv pointed("COM5", pty.slave());
    // Refused are a missing number, 0, 256, a leading zero, trailing text and other device names.
    // The terminal's own path fails too although it is a real terminal: paths go through
    // open_comm_device.
    for (const char* name :
         {"", "COM", "COM0", "COM04", "COM4x", "COM256", "LPT1", "CON", "/dev/ptmx", pty.slave().c_str()}) {
        SetLastError(0);
        EXPECT_EQ(open_port(name), INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << name;
    }
    // Without a variable the number leads to a serial device counted from 0, hence 199 for COM200.
    unsetenv("COM200");
    EXPECT_EQ(open_port("COM200"), INVALID_HANDLE_VALUE);  // /dev/ttyS199
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Win32CommNames, TheEnvironmentCannotOpenWhatIsNoTerminal) {
    wbtest::TempDir dir;
    std::string file = dir / "plain-file";
    ASSERT_TRUE(wbtest::writeFile(file, ""));
    // A variable may point anywhere, so what it names is checked: a plain file, other character
    // devices and a directory are turned down.
    for (const std::string& path :
         {file, std::string("/dev/null"), std::string("/dev/zero"), dir.path(), std::string("")}) {
        wbtest::ScopedEnv env("COM4", path);
        HANDLE h = open_port();
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << path;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
}

// A program that names the device itself: the path is the port, whatever
// the environment holds, with the same checks as a name's device.
TEST(Win32CommDevice, APathOpensTheDeviceItNamesAndNoOther) {
    // One terminal is named by path, the other only by COM4. Bytes arriving at the second would
    // mean that the environment had been consulted.
    wbtest::Pty pty, other;
    ASSERT_TRUE(pty.ok() && other.ok());
    wbtest::ScopedEnv elsewhere("COM4", other.slave());
    HANDLE h = open_comm_device(pty.slave().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    Overlapped o;
    DWORD n = 0;
    ASSERT_FALSE(WriteFile(h, "ok", 2, nullptr, &o.ov));
    // TRUE waits until the two bytes are out, so the read at the other end can expect them.
    ASSERT_TRUE(GetOverlappedResult(h, &o.ov, &n, TRUE));
    EXPECT_EQ(pty.readExact(2), "ok");
    EXPECT_TRUE(other.quiet(20));
    // In use: a second opener of the path, or of a name for it, is refused.
    SetLastError(0);
    EXPECT_EQ(open_comm_device(pty.slave().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // COM5 leads to the same device. The refusal must come from the device being in use, whichever
    // way it is named.
    wbtest::ScopedEnv named("COM5", pty.slave());
    EXPECT_EQ(open_port("COM5"), INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // The same name works once the first handle is closed, which shows that nothing but the use
    // stood in its way.
    h = open_port("COM5");
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(Win32CommDevice, APathThatIsNoTerminalOrAWrongOpenIsRefused) {
    wbtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    wbtest::TempDir dir;
    const std::string file = dir / "plain-file";
    ASSERT_TRUE(wbtest::writeFile(file, ""));
    // Each row gives the arguments and the error expected for them. A null path or no access at
    // all is an invalid parameter, and an open without the overlapped flag is unsupported even on
    // a good terminal.
    const struct {
        const char* path;
        DWORD access, flags, error;
    } cases[] = {
        {file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED, ERROR_FILE_NOT_FOUND},
        {"/dev/null", GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED, ERROR_FILE_NOT_FOUND},
        {dir.path().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED, ERROR_FILE_NOT_FOUND},
        {"/dev/pts/does-not-exist", GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED, ERROR_FILE_NOT_FOUND},
        {"", GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED, ERROR_FILE_NOT_FOUND},
        {"COM4", GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED,
         ERROR_FILE_NOT_FOUND},  // a path: COM4 is not looked up
        {nullptr, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED, ERROR_INVALID_PARAMETER},
        {pty.slave().c_str(), 0, FILE_FLAG_OVERLAPPED, ERROR_INVALID_PARAMETER},
        {pty.slave().c_str(), GENERIC_READ | GENERIC_WRITE, 0, ERROR_NOT_SUPPORTED},
    };
    // COM4 leads to a working terminal here, so the row with "COM4" as a path would succeed if
    // names were looked up.
    wbtest::ScopedEnv env("COM4", pty.slave());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "null");
        SetLastError(0);
        HANDLE h = open_comm_device(c.path, c.access, c.flags);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
}

TEST(Win32CommNames, OnlyOverlappedOpensOfExistingPortsAreProvided) {
    wbtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    wbtest::ScopedEnv env("COM4", pty.slave());
    // The same name opens further down, so the refusal is due to the missing overlapped flag; the
    // next call fails because of its creation mode.
    EXPECT_EQ(CreateFileA("COM4", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("COM4", GENERIC_READ | GENERIC_WRITE, 0, nullptr, 2 /* create always */, FILE_FLAG_OVERLAPPED,
                          nullptr),
              INVALID_HANDLE_VALUE);
    // Taken as a difference, because other tests in the same process may have handles open.
    std::size_t before = win32_diagnostics::open_handles();
    HANDLE h = open_port();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(win32_diagnostics::open_handles(), before + 1);
    CloseHandle(h);
    EXPECT_EQ(win32_diagnostics::open_handles(), before);
    DWORD status;
    // A closed handle must be recognised and answered with an error code.
    EXPECT_FALSE(GetCommModemStatus(h, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
