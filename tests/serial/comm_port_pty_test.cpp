// Tcomm_port over the real layer and real pseudo-terminals.
#include "recorder.h"
#include "serial/comm_port.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

using Events = std::vector<std::uint32_t>;

void release_at_once(Tcomm_port& port, std::uint32_t event) {
    if (event == bytes_received) port.release_receive_buffer();
}

std::string received_bytes(Recorder& rec) {
    std::string out;
    for (const auto& e : rec.entries())
        if (e.event == bytes_received) out += e.bytes;
    return out;
}

class PtyPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }
    wbtest::Pty pty;
    wbtest::ScopedEnv env{"COM4", pty.slave()};
    Recorder rec;
    Tcomm_port port;
};

TEST_F(PtyPortTest, CarriesBytesBothWaysAt9600Through8N1) {
    rec.attach(port, release_at_once);
    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    ASSERT_TRUE(rec.wait_for(port_opened));

    // Bytes a cooked line would change or swallow must pass untouched.
    const std::string in("hello\r\n\x00\xff\x03\x11\x13", 12);
    ASSERT_TRUE(pty.writeAll(in));
    ASSERT_TRUE(rec.wait_for(bytes_received, in.size()));
    EXPECT_EQ(received_bytes(rec), in);
    for (const auto& e : rec.entries())
        if (e.event == bytes_received) {
            EXPECT_EQ(e.bytes.size(), 1u);
        }

    const std::string out("world\n\r\x00\xff", 9);
    port.send_block(out.data(), static_cast<std::int32_t>(out.size()));
    EXPECT_EQ(pty.readExact(out.size()), out);
    EXPECT_TRUE(rec.wait_for(block_sent));
    EXPECT_TRUE(pty.quiet(50));  // and nothing echoed back or added

    // The line settings as the device sees them.
    int fd = ::open(pty.slave().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        termios t;
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        ::close(fd);
    }
    port.close_port();
    EXPECT_EQ(rec.events().back(), port_closed);
}

TEST_F(PtyPortTest, AReceiveSizeOf256ComesAsOneBlock) {
    rec.attach(port, release_at_once);
    port.set_receive_size(256);
    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    std::string block;
    for (int i = 0; i < 256; ++i) block += static_cast<char>(i);
    // In pieces, so the read has to gather them.
    ASSERT_TRUE(pty.writeAll(block.substr(0, 100)));
    EXPECT_TRUE(pty.quiet(20));
    ASSERT_TRUE(pty.writeAll(block.substr(100)));
    ASSERT_TRUE(rec.wait_for(bytes_received));
    auto entries = rec.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].bytes, block);
}

TEST_F(PtyPortTest, APeerHangingUpMidReadEndsTheThread) {
    rec.attach(port, release_at_once);
    port.set_receive_size(4);
    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    ASSERT_TRUE(rec.wait_for(port_opened));
    ASSERT_TRUE(pty.writeAll("ab"));  // half of what the read waits for
    EXPECT_TRUE(pty.quiet(20));
    pty.hangUp();

    ASSERT_TRUE(rec.wait_for(port_closed));
    ASSERT_NE(port.thread_handle, nullptr);
    EXPECT_EQ(WaitForSingleObject(port.thread_handle, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(rec.events(), (Events{port_opened, port_closed}));  // the half read is no success
    EXPECT_EQ(port.port_handle, INVALID_HANDLE_VALUE);

    port.send_block("x", 1);
    port.send_block("y", 1);
    EXPECT_TRUE(port.write_busy);
    EXPECT_EQ(port.out_buffer[0], 'x');
    port.close_port();
    EXPECT_EQ(port.thread_handle, nullptr);
    EXPECT_EQ(rec.count(port_closed), 1u);
}

std::atomic<long> g_flooded{0};
void count_and_release(Tcomm_port* port, std::uint32_t event) {
    if (event != bytes_received) return;
    g_flooded.fetch_add(port->received_length());
    port->release_receive_buffer();
}

// A peer that never stops sending keeps a read completion pending at every
// turn of the port thread; the block must go out all the same.
TEST_F(PtyPortTest, ABlockGoesOutWhileThePeerNeverStopsSending) {
    port.set_event_handler(count_and_release);
    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        const std::string chunk(64, 'z');
        while (!stop.load()) {
            // Waits for room a while at most, so that the end is never missed.
            pollfd p{pty.master(), POLLOUT, 0};
            if (::poll(&p, 1, 10) == 1 && ::write(pty.master(), chunk.data(), chunk.size()) < 0) break;
        }
    });
    // Reception is under way before the block is offered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_flooded.load() < 10000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(g_flooded.load(), 10000);
    port.send_block("ping", 4);
    const std::string got = pty.readExact(4, 5000);
    stop.store(true);
    peer.join();
    port.set_event_handler(nullptr);
    port.close_port();
    EXPECT_EQ(got, "ping");
}

// True once the port's current write is under way and not finished; the
// layer publishes the state of the record atomically.
bool write_pending(Tcomm_port& port, int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (__atomic_load_n(&port.write_overlap.Internal, __ATOMIC_ACQUIRE) != STATUS_PENDING) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Polls: the record has no event to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A write held up by the device when the port closes, and the port opened
// again: the next block is written whole and reported once, when it is out.
TEST_F(PtyPortTest, AReopenedPortWritesTheNextBlockWholeAfterAWriteWasCutOff) {
    // Opened before the port makes the device exclusive; a stopped terminal
    // takes no output, so writes stay pending until it is started again.
    int device = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    rec.attach(port, release_at_once);
    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    ASSERT_TRUE(rec.wait_for(port_opened));
    ASSERT_EQ(tcflow(device, TCOOFF), 0);
    port.send_block("B", 1);
    ASSERT_TRUE(write_pending(port));
    port.close_port();
    ASSERT_EQ(rec.events(), (Events{port_opened, port_closed}));
    port.send_block("C", 1);
    ASSERT_TRUE(port.write_busy);

    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    ASSERT_TRUE(write_pending(port));
    EXPECT_EQ(rec.count(block_sent), 0u);
    port.send_block("D", 1);
    EXPECT_EQ(port.out_buffer[0], 'C');
    ASSERT_EQ(tcflow(device, TCOON), 0);
    EXPECT_EQ(pty.readExact(1), "C");
    ASSERT_TRUE(rec.wait_for(block_sent));
    port.send_block("E", 1);
    EXPECT_EQ(pty.readExact(1), "E");
    ASSERT_TRUE(rec.wait_for(block_sent, 2));
    EXPECT_TRUE(pty.quiet(20));
    EXPECT_EQ(rec.count(port_closed), 1u);  // the second thread runs on
    port.close_port();
    EXPECT_EQ(rec.events(), (Events{port_opened, port_closed, port_opened, block_sent, block_sent, port_closed}));
    ::close(device);
}

TEST_F(PtyPortTest, ADeviceAlreadyOpenIsRefused) {
    Recorder other_rec;
    Tcomm_port other;
    other_rec.attach(other);
    rec.attach(port);
    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    EXPECT_EQ(other.open_port("COM4", 9600, parity_none, 8, false), 8);
    EXPECT_EQ(other.thread_handle, nullptr);
    EXPECT_TRUE(other_rec.events().empty());

    port.close_port();
    EXPECT_EQ(other.open_port("COM4", 9600, parity_none, 8, false), 0);  // free again
    EXPECT_TRUE(other_rec.wait_for(port_opened));
    other.close_port();
}

TEST(PtyPortMapping, TheVariableFollowsThePortNumber) {
    wbtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    wbtest::ScopedEnv env("COM12", pty.slave());
    Recorder rec;
    Tcomm_port port;
    rec.attach(port, release_at_once);
    ASSERT_EQ(port.open_port("COM12", 115200, parity_none, 8, false), 0);
    ASSERT_TRUE(rec.wait_for(port_opened));
    ASSERT_TRUE(pty.writeAll("z"));
    ASSERT_TRUE(rec.wait_for(bytes_received));
    EXPECT_EQ(received_bytes(rec), "z");
    port.close_port();
}

TEST(PtyPortDevice, APathReachesItsDeviceWhateverTheEnvironmentSays) {
    wbtest::Pty pty, other;
    ASSERT_TRUE(pty.ok() && other.ok());
    wbtest::ScopedEnv env("COM4", other.slave());
    Recorder rec;
    Tcomm_port port;
    rec.attach(port, release_at_once);
    ASSERT_EQ(port.open_device(pty.slave().c_str(), 9600, parity_none, 8, false), result_ok);
    ASSERT_TRUE(rec.wait_for(port_opened));
    ASSERT_TRUE(pty.writeAll("in"));
    ASSERT_TRUE(rec.wait_for(bytes_received, 2));
    EXPECT_EQ(received_bytes(rec), "in");
    port.send_block("out", 3);
    EXPECT_EQ(pty.readExact(3), "out");
    EXPECT_TRUE(other.quiet(20));
    port.close_port();
    EXPECT_EQ(rec.events().back(), port_closed);
    EXPECT_STREQ(std::getenv("COM4"), other.slave().c_str());
}

class UnopenableTest : public ::testing::TestWithParam<std::string> {
protected:
    // Opens the device of the parameter ("regular file": one made here) with
    // `open`: code 8, no thread, no event, and the file left as it was.
    void expect_code_8(const std::function<std::int32_t(Tcomm_port&, const std::string&)>& open) {
        std::string path = GetParam();
        wbtest::TempDir dir;
        if (path == "regular file") {
            path = dir / "not-a-port.txt";
            ASSERT_TRUE(wbtest::writeFile(path, "data"));
        }
        Recorder rec;
        Tcomm_port port;
        rec.attach(port);
        EXPECT_EQ(open(port, path), 8);
        EXPECT_EQ(port.thread_handle, nullptr);
        EXPECT_EQ(port.port_handle, INVALID_HANDLE_VALUE);
        port.close_port();
        EXPECT_TRUE(rec.events().empty());
        if (GetParam() == "regular file") {
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_size, 4);  // left as it was
        }
    }
};

TEST_P(UnopenableTest, GivesCode8WithNoThreadAndNoEvent) {
    expect_code_8([](Tcomm_port& port, const std::string& path) {
        wbtest::ScopedEnv env("COM4", path);
        return port.open_port("COM4", 9600, parity_none, 8, false);
    });
}

TEST_P(UnopenableTest, GivesCode8ByPathToo) {
    expect_code_8([](Tcomm_port& port, const std::string& path) {
        return port.open_device(path.c_str(), 9600, parity_none, 8, false);
    });
}

INSTANTIATE_TEST_SUITE_P(Devices, UnopenableTest,
                         ::testing::Values("/dev/pts/does-not-exist", "regular file", "/dev/null", "/tmp"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n;
                             for (char c : info.param) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

}  // namespace
