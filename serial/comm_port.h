// Tcomm_port: a serial port with its own I/O thread that reports through one
// event handler.
#pragma once

#include "platform/win32/win32.h"

#include <atomic>
#include <cstdint>

class Tcomm_port;

// Runs on the port thread; see the contract at Tcomm_port.
typedef void (*serial_event_handler)(Tcomm_port* port, std::uint32_t event);

// Event codes.
constexpr std::uint32_t port_opened = 0;
constexpr std::uint32_t port_closed = 1;
constexpr std::uint32_t block_sent = 2;
constexpr std::uint32_t bytes_received = 3;
constexpr std::uint32_t ring_seen = 4;
constexpr std::uint32_t carrier_up = 5;
constexpr std::uint32_t carrier_down = 6;

// Parity codes of open_port; any other value acts as none.
constexpr std::int32_t parity_none = 0;
constexpr std::int32_t parity_odd = 1;
constexpr std::int32_t parity_even = 2;

// Results of open_port and open_device. One code: result_state_failed over
// result_timeouts_failed over result_mask_failed, and result_no_signal over
// all others. A non-zero result leaves no port open and no thread.
enum open_result : std::int32_t {
    result_ok = 0,
    result_mask_failed = 1,      // SetCommMask
    result_timeouts_failed = 2,  // SetCommTimeouts
    result_state_failed = 4,     // SetCommState: the device refuses the line settings
    result_open_failed = 8,      // missing, in use, not a terminal, or a name too long for port_name
    result_no_name = 16,         // a null name or path
    result_no_signal = 32,       // a signal is missing
    result_no_thread = 64,       // the port thread could not be started
};

// The handler runs on the port thread, which does nothing else until it
// returns. For bytes_received it takes received_length() bytes from
// receive_buffer() and then calls release_receive_buffer(); no further byte
// is read before that. port_opened is the first and port_closed the last
// event of a thread's life. A handler must not wait for the client's thread.
class Tcomm_port {
public:
    Tcomm_port();
    ~Tcomm_port();
    Tcomm_port(const Tcomm_port&) = delete;
    Tcomm_port& operator=(const Tcomm_port&) = delete;

    // Called while no port thread runs. A name "COMn" opens the device in the
    // environment variable COMn, else /dev/ttyS(n-1). Returns an open_result.
    std::int32_t open_port(const char* name, std::int32_t baud_rate, std::int32_t parity, std::uint8_t byte_size,
                           bool modem_events);
    // The same for a program that names the device itself (/dev/ttyACM0, a
    // pseudo-terminal): nothing in the environment is read, and port_name is
    // left empty (a path need not fit it).
    std::int32_t open_device(const char* path, std::int32_t baud_rate, std::int32_t parity, std::uint8_t byte_size,
                             bool modem_events);
    // Asks the port thread to end and waits for it at most 2000 ms.
    void close_port();
    // Takes a block of 0 to 255 bytes unless a block is still being written;
    // a block that cannot be taken is dropped without notice. A block taken
    // while no port thread runs waits: the next thread writes it first, on
    // whatever line that thread opens. A client for which that block belongs
    // to the old line drops it with drop_unsent_block before open_port.
    void send_block(const void* data, std::int32_t length);
    // No port thread runs: none was started, or the last one has ended. Its
    // port_closed comes just before it ends, so a client that wants to open
    // the port again from that event waits for this first.
    bool thread_ended();
    // Forgets a block taken while no port thread ran (see send_block). Called
    // while no port thread runs: a running thread owns the block it writes.
    void drop_unsent_block();
    void set_event_handler(serial_event_handler handler);
    // Bytes each read asks for, from 1 to 256; takes effect at the next read.
    void set_receive_size(std::int32_t n);
    unsigned char* receive_buffer();
    std::int32_t received_length();
    void release_receive_buffer();

    // Signal slots.
    enum : unsigned {
        stop_request = 0,
        read_completion = 1,
        read_request = 2,
        write_completion = 3,
        write_request = 4,
        line_event_completion = 5,
        line_event_request = 6,
        signal_count = 7
    };

    // Fields, in this order. Between the client's thread and the port thread
    // they are handed over through the signals; write_busy is written by both,
    // and in_request and event_handler may be set while the thread reads
    // them, hence atomic.
    bool modem_events;
    char port_name[10];
    std::int32_t baud_rate;
    std::int32_t parity;
    HANDLE signals[signal_count];
    HANDLE port_handle;
    HANDLE thread_handle;
    OVERLAPPED read_overlap;
    OVERLAPPED write_overlap;
    OVERLAPPED line_event_overlap;
    std::atomic<bool> write_busy;
    bool read_busy;
    bool line_event_busy;
    unsigned char in_buffer[257];
    std::atomic<std::int32_t> in_request;
    std::int32_t in_count;
    unsigned char out_buffer[256];
    std::int32_t out_count;
    DWORD line_events;
    std::atomic<serial_event_handler> event_handler;

private:
    // open_port (device_path false) and open_device.
    std::int32_t open_line(const char* name, bool device_path, std::int32_t baud_rate, std::int32_t parity,
                           std::uint8_t byte_size, bool modem_events);
    static unsigned WINAPI thread_entry(void* argument);
    void event_loop();
    void check_modem_lines(DWORD mask);
    void raise(std::uint32_t event);
};

static_assert(sizeof(bool) == 1, "the flags are 8-bit");
static_assert(sizeof(std::atomic<bool>) == 1 && sizeof(std::atomic<std::int32_t>) == 4 &&
                  sizeof(std::atomic<serial_event_handler>) == sizeof(serial_event_handler),
              "atomic fields keep their width");
