// Bytes echoed per second over one pseudo-terminal pair: through Tcomm_port
// (receive size 1, buffer released at once, each byte sent back with
// send_block) against a plain poll/read/write loop doing the same. The peer
// sends one byte and waits for it to come back before the next, since a
// byte is only echoed once the one before has been written.
#include "serial/comm_port.h"
#include "tests/support/Pty.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The pair, its slave named COM4.
int master_fd = -1;
std::string slave_path;

struct Rate {
    double bytes_per_second = 0;
};
Rate plain_rate, port_rate;

// One byte out of the master, the same byte back; false when it does not come.
bool round_trip(unsigned char byte) {
    if (write(master_fd, &byte, 1) != 1) return false;
    pollfd p{master_fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return false;
    unsigned char back = 0;
    return read(master_fd, &back, 1) == 1 && back == byte;
}

template <class Loop>
void run_peer(benchmark::State& state, Rate& rate, Loop&& warm_up_done) {
    warm_up_done();
    unsigned char byte = 0;
    std::int64_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!round_trip(byte++)) {
            state.SkipWithError("an echoed byte did not come back");
            break;
        }
        ++bytes;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 0) rate.bytes_per_second = static_cast<double>(bytes) / seconds;
    state.counters["bytes_per_second"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}

void BM_PlainLoopEcho(benchmark::State& state) {
    int fd = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int stop = eventfd(0, EFD_CLOEXEC);
    termios t;
    if (fd < 0 || stop < 0 || tcgetattr(fd, &t) != 0) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    std::thread echo([fd, stop] {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        unsigned char buffer[256];
        for (;;) {
            if (poll(p, 2, -1) < 0 && errno != EINTR) return;
            if (p[1].revents) return;
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0 && write(fd, buffer, static_cast<std::size_t>(n)) != n) return;
        }
    });
    run_peer(state, plain_rate, [] {});
    std::uint64_t one = 1;
    if (write(stop, &one, sizeof one) != sizeof one) std::abort();
    echo.join();
    close(stop);
    close(fd);
}

// The port's client: echoes each byte, keeping it back while a write is out.
struct Echo {
    static void handler(Tcomm_port* port, std::uint32_t event) {
        if (event == bytes_received) {
            unsigned char byte = port->receive_buffer()[0];
            port->release_receive_buffer();
            // Only this thread clears write_busy, so the look is not a race.
            if (port->write_busy) {
                held = byte;
                holding = true;
            } else {
                port->send_block(&byte, 1);
            }
        } else if (event == block_sent && holding) {
            holding = false;
            port->send_block(&held, 1);
        } else if (event == port_opened) {
            opened = true;
        }
    }
    static inline unsigned char held = 0;
    static inline bool holding = false;
    static inline std::atomic<bool> opened{false};
};

void BM_CommPortEcho(benchmark::State& state) {
    Tcomm_port port;
    port.set_event_handler(&Echo::handler);
    port.set_receive_size(1);
    if (port.open_device(slave_path.c_str(), 9600, parity_none, 8, false) != result_ok) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    run_peer(state, port_rate, [] {
        while (!Echo::opened) std::this_thread::yield();
    });
    port.close_port();
}

BENCHMARK(BM_PlainLoopEcho)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CommPortEcho)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    wbtest::Pty pair;
    if (!pair.ok()) {
        std::fprintf(stderr, "bench_serial: no pseudo-terminal\n");
        return 1;
    }
    master_fd = pair.master();
    slave_path = pair.slave();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pair.hangUp();
    if (plain_rate.bytes_per_second > 0 && port_rate.bytes_per_second > 0) {
        double ratio = port_rate.bytes_per_second / plain_rate.bytes_per_second;
        std::printf(
            "echo over one pty pair: plain loop %.0f B/s, Tcomm_port %.0f B/s, "
            "ratio %.2f (goal >= 0.50: %s)\n",
            plain_rate.bytes_per_second, port_rate.bytes_per_second, ratio, ratio >= 0.5 ? "met" : "NOT met");
    }
    return 0;
}
