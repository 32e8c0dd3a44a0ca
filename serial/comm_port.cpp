#include "serial/comm_port.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr DWORD close_wait_ms = 2000;

// A failed call is fatal to the loop unless the operation merely goes on.
bool still_pending() { return GetLastError() == ERROR_IO_PENDING; }

}  // namespace

Tcomm_port::Tcomm_port()
    : modem_events(false),
      port_name{},
      baud_rate(0),
      parity(0),
      signals{},
      port_handle(INVALID_HANDLE_VALUE),
      thread_handle(nullptr),
      read_overlap{},
      write_overlap{},
      line_event_overlap{},
      write_busy(false),
      read_busy(false),
      line_event_busy(false),
      in_buffer{},
      in_request(1),
      in_count(0),
      out_buffer{},
      out_count(0),
      line_events(0),
      event_handler(nullptr) {
    for (unsigned slot = 0; slot < signal_count; ++slot) {
        bool manual = slot == read_completion || slot == write_completion || slot == line_event_completion;
        signals[slot] = CreateEventA(nullptr, manual ? TRUE : FALSE, FALSE, nullptr);
    }
}

Tcomm_port::~Tcomm_port() {
    if (thread_handle) {
        SetEvent(signals[stop_request]);
        DWORD waited = WaitForSingleObject(thread_handle, close_wait_ms);
        // The thread works on this object: it must have ended before the
        // object goes, however long its handler takes.
        if (waited == WAIT_TIMEOUT) WaitForSingleObject(thread_handle, INFINITE);
        CloseHandle(thread_handle);
        thread_handle = nullptr;
    }
    for (HANDLE& signal : signals) {
        if (signal != INVALID_HANDLE_VALUE && signal != nullptr) CloseHandle(signal);
        signal = INVALID_HANDLE_VALUE;
    }
    if (port_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(port_handle);
        port_handle = INVALID_HANDLE_VALUE;
    }
}

std::int32_t Tcomm_port::open_port(const char* name, std::int32_t baud, std::int32_t parity_code,
                                   std::uint8_t byte_size, bool watch_modem) {
    return open_line(name, false, baud, parity_code, byte_size, watch_modem);
}

std::int32_t Tcomm_port::open_device(const char* path, std::int32_t baud, std::int32_t parity_code,
                                     std::uint8_t byte_size, bool watch_modem) {
    return open_line(path, true, baud, parity_code, byte_size, watch_modem);
}

std::int32_t Tcomm_port::open_line(const char* name, bool device_path, std::int32_t baud, std::int32_t parity_code,
                                   std::uint8_t byte_size, bool watch_modem) {
    // A thread that ended by itself is forgotten here, so its handle is not lost.
    if (thread_handle && WaitForSingleObject(thread_handle, 0) == WAIT_OBJECT_0) {
        CloseHandle(thread_handle);
        thread_handle = nullptr;
    }
    if (port_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(port_handle);
        port_handle = INVALID_HANDLE_VALUE;
    }
    // Closing a port ends its pending operations and sets their completion
    // signals; left set, they would make the next thread take the cleared
    // records below for completed operations (a false block_sent, and a
    // write_busy cleared while the next block is still being written).
    for (unsigned slot : {read_completion, write_completion, line_event_completion})
        if (signals[slot] != INVALID_HANDLE_VALUE && signals[slot] != nullptr) ResetEvent(signals[slot]);

    std::int32_t result;
    if (!name) {
        result = result_no_name;
    } else if (!device_path && std::strlen(name) >= sizeof port_name) {
        // Cutting the name would open another port than the one asked for.
        port_name[0] = '\0';
        result = result_open_failed;
    } else {
        if (device_path) port_name[0] = '\0';
        else std::strcpy(port_name, name);
        baud_rate = baud;
        parity = parity_code;
        modem_events = watch_modem;
        result = result_ok;
        std::memset(&read_overlap, 0, sizeof read_overlap);
        std::memset(&write_overlap, 0, sizeof write_overlap);
        std::memset(&line_event_overlap, 0, sizeof line_event_overlap);

        DCB dcb;
        std::memset(&dcb, 0, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = static_cast<DWORD>(baud_rate);
        dcb.fBinary = 1;
        dcb.fParity = parity == parity_odd || parity == parity_even ? 1 : 0;
        dcb.fOutxCtsFlow = 0;
        dcb.fOutxDsrFlow = 0;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = 0;
        dcb.fTXContinueOnXoff = 0;
        dcb.fOutX = 0;
        dcb.fInX = 0;
        dcb.fErrorChar = 0;
        dcb.fNull = 0;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = 0;
        dcb.wReserved = 0;
        dcb.XonLim = 2;
        dcb.XoffLim = 4;
        dcb.ByteSize = byte_size;
        dcb.Parity = parity == parity_odd ? ODDPARITY : parity == parity_even ? EVENPARITY : NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.XonChar = 0x13;
        dcb.XoffChar = 0x19;
        dcb.ErrorChar = 0;
        dcb.EofChar = 0;
        dcb.EvtChar = 0;
        dcb.wReserved1 = 0;

        port_handle = device_path ? open_comm_device(name, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED)
                                  : CreateFileA(port_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                FILE_FLAG_OVERLAPPED, nullptr);
        read_overlap.hEvent = signals[read_completion];
        write_overlap.hEvent = signals[write_completion];
        line_event_overlap.hEvent = signals[line_event_completion];

        if (port_handle == INVALID_HANDLE_VALUE) {
            result = result_open_failed;
        } else {
            if (!SetCommMask(port_handle, modem_events ? EV_RING | EV_RLSD : 0)) result = result_mask_failed;
            COMMTIMEOUTS timeouts;
            timeouts.ReadIntervalTimeout = 0;
            timeouts.ReadTotalTimeoutMultiplier = 0;
            timeouts.ReadTotalTimeoutConstant = 0;
            timeouts.WriteTotalTimeoutMultiplier = 0;
            timeouts.WriteTotalTimeoutConstant = 0;
            if (!SetCommTimeouts(port_handle, &timeouts)) result = result_timeouts_failed;
            if (!SetCommState(port_handle, &dcb)) result = result_state_failed;
        }
    }

    // A signal whose creation failed (null) is as unusable as a closed one.
    for (HANDLE signal : signals)
        if (signal == INVALID_HANDLE_VALUE || signal == nullptr) result = result_no_signal;

    if (result == result_ok) {
        std::uintptr_t thread = _beginthreadex(nullptr, 0, thread_entry, this, 0, nullptr);
        if (thread == 0) result = result_no_thread;  // never report an open port with no thread
        else thread_handle = reinterpret_cast<HANDLE>(thread);
    }
    if (result != result_ok && port_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(port_handle);
        port_handle = INVALID_HANDLE_VALUE;
    }
    return result;
}

void Tcomm_port::close_port() {
    SetEvent(signals[stop_request]);
    if (thread_handle) {
        // A thread that outlives the wait stays known, so the destructor
        // still waits for it rather than free the object under it.
        if (WaitForSingleObject(thread_handle, close_wait_ms) == WAIT_OBJECT_0) {
            CloseHandle(thread_handle);
            thread_handle = nullptr;
        }
    }
}

void Tcomm_port::send_block(const void* data, std::int32_t length) {
    if (length < 0 || length > 255 || !data) return;
    bool idle = false;
    if (!write_busy.compare_exchange_strong(idle, true)) return;
    std::memcpy(out_buffer, data, static_cast<std::size_t>(length));
    out_count = length;
    SetEvent(signals[write_request]);
}

bool Tcomm_port::thread_ended() { return !thread_handle || WaitForSingleObject(thread_handle, 0) == WAIT_OBJECT_0; }

void Tcomm_port::drop_unsent_block() {
    if (!write_busy) return;
    ResetEvent(signals[write_request]);
    write_busy = false;
}

void Tcomm_port::set_event_handler(serial_event_handler handler) { event_handler = handler; }

void Tcomm_port::set_receive_size(std::int32_t n) { in_request = n > 256 ? 256 : n < 1 ? 1 : n; }

unsigned char* Tcomm_port::receive_buffer() { return in_buffer; }

std::int32_t Tcomm_port::received_length() { return in_count; }

void Tcomm_port::release_receive_buffer() { SetEvent(signals[read_request]); }

unsigned WINAPI Tcomm_port::thread_entry(void* argument) {
    if (argument) static_cast<Tcomm_port*>(argument)->event_loop();
    return 0;
}

void Tcomm_port::raise(std::uint32_t event) {
    if (serial_event_handler handler = event_handler) handler(this, event);
}

void Tcomm_port::check_modem_lines(DWORD mask) {
    DWORD status = 0;
    if (!GetCommModemStatus(port_handle, &status)) return;  // unknown lines report nothing
    if ((mask & EV_RING) && (status & MS_RING_ON)) raise(ring_seen);
    if (mask & EV_RLSD) raise((status & MS_RLSD_ON) ? carrier_up : carrier_down);
}

void Tcomm_port::event_loop() {
    // write_busy is left as it is: set here, it means a block was taken
    // before this thread started and its write_request is still pending;
    // clearing it would let send_block overwrite out_buffer under the write.
    read_busy = false;
    line_event_busy = false;
    bool writing = false;  // this thread started a write that has not completed

    raise(port_opened);
    SetEvent(signals[read_request]);
    if (modem_events) SetEvent(signals[line_event_request]);

    // The write slots before the read slots: a peer that never stops sending
    // keeps a read completion set at all times, and must not hold back the
    // next block (nor the completion that lets one be taken).
    static constexpr unsigned order[signal_count] = {stop_request,      write_completion, write_request,
                                                     read_completion,   read_request,     line_event_completion,
                                                     line_event_request};
    for (bool running = true; running;) {
        HANDLE waited[signal_count];
        for (unsigned i = 0; i < signal_count; ++i) waited[i] = signals[order[i]];
        DWORD woken = WaitForMultipleObjects(signal_count, waited, FALSE, INFINITE);
        if (woken >= WAIT_OBJECT_0 + signal_count) break;
        DWORD count = 0;
        switch (order[woken - WAIT_OBJECT_0]) {
        case stop_request: running = false; break;
        case read_completion:
            if (!GetOverlappedResult(port_handle, &read_overlap, &count, FALSE)) {
                running = still_pending();
                break;
            }
            ResetEvent(signals[read_completion]);
            in_count = static_cast<std::int32_t>(count);
            read_busy = false;
            if (count != 0) raise(bytes_received);
            else SetEvent(signals[read_request]);  // an empty read must not stall reception
            break;
        case read_request:
            if (read_busy) break;
            read_busy = true;
            if (!ReadFile(port_handle, in_buffer, static_cast<DWORD>(in_request.load()), nullptr, &read_overlap))
                running = still_pending();
            break;
        case write_completion:
            if (!GetOverlappedResult(port_handle, &write_overlap, &count, FALSE)) {
                running = still_pending();
                break;
            }
            ResetEvent(signals[write_completion]);
            writing = false;
            write_busy = false;
            raise(block_sent);
            break;
        case write_request:
            writing = true;
            if (!WriteFile(port_handle, out_buffer, static_cast<DWORD>(out_count), nullptr, &write_overlap))
                running = still_pending();
            break;
        case line_event_completion:
            if (!GetOverlappedResult(port_handle, &line_event_overlap, &count, FALSE)) {
                running = still_pending();
                break;
            }
            ResetEvent(signals[line_event_completion]);
            line_event_busy = false;
            check_modem_lines(line_events);
            SetEvent(signals[line_event_request]);
            break;
        case line_event_request:
            if (line_event_busy || !modem_events) break;
            line_event_busy = true;
            if (!WaitCommEvent(port_handle, &line_events, &line_event_overlap)) running = still_pending();
            break;
        }
    }

    if (port_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(port_handle);
        port_handle = INVALID_HANDLE_VALUE;
    }
    // A write cut off by the end of the thread will never complete.
    if (writing) write_busy = false;
    raise(port_closed);
}
