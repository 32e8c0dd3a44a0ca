// The comm device over termios. Each open port has one I/O worker thread that
// completes the overlapped reads, writes and modem-line waits.
#include "platform/win32/detail.h"
#include "platform/win32/line_settings.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace win32_detail;

namespace {

// Modem lines are sampled this often while a line wait runs: the blocking
// line-change ioctl could not be cancelled when the port is closed.
constexpr int modem_sample_ms = 10;

// Translates errno into the Win32 code callers test for. A device that has disappeared counts as
// not found, one that is busy or forbidden as access denied, and an I/O error as a broken pipe,
// matching what hang_up() reports.
DWORD error_from_errno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return ERROR_ACCESS_DENIED;
    case EIO: return ERROR_BROKEN_PIPE;
    default: return ERROR_GEN_FAILURE;
    }
}

// The line settings each open device had before the port took it, put back
// when the port closes, or when the program exits with it still open (a
// terminal given as the port is left as the user had it).
std::mutex& saved_mutex() {
    static std::mutex& m = *new std::mutex;
    return m;
}
struct Saved {
    termios settings;
    pid_t owner;  // a forked child that exits leaves its parent's port alone
};
std::map<int, Saved>& saved_settings() {
    static std::map<int, Saved>& m = *new std::map<int, Saved>;
    return m;
}

void restore_all_at_exit() {
    std::lock_guard<std::mutex> lock(saved_mutex());
    for (const auto& [fd, saved] : saved_settings())
        if (saved.owner == ::getpid()) tcsetattr(fd, TCSANOW, &saved.settings);
}

void save_settings(int fd, const termios& tio) {
    static const bool registered = std::atexit(restore_all_at_exit) == 0;
    (void)registered;
    std::lock_guard<std::mutex> lock(saved_mutex());
    saved_settings()[fd] = Saved{tio, ::getpid()};
}

// Puts the settings back, then gives up the lock (it goes with the
// descriptor, should a copy of it live on elsewhere: a forked child).
void release_device(int fd) {
    {
        std::lock_guard<std::mutex> lock(saved_mutex());
        auto saved = saved_settings().find(fd);
        if (saved != saved_settings().end()) {
            tcsetattr(fd, TCSANOW, &saved->second.settings);
            saved_settings().erase(saved);
        }
    }
    flock(fd, LOCK_UN);
    ::close(fd);
}

// One overlapped read or write in progress. The caller's OVERLAPPED and buffer are used in place,
// so both must stay valid until finish() runs; the shared pointer keeps the event object alive for
// as long.
struct Transfer {
    bool active = false;
    OVERLAPPED* overlapped = nullptr;
    std::shared_ptr<Event> event;
    BYTE* buffer = nullptr;
    DWORD wanted = 0;
    DWORD done = 0;
    bool draining = false;  // write: every byte handed to the driver
};

// A pending wait for modem-line changes. mask_out points into the caller's memory and is written
// when the wait ends successfully.
struct LineWait {
    bool active = false;
    OVERLAPPED* overlapped = nullptr;
    std::shared_ptr<Event> event;
    DWORD* mask_out = nullptr;
};

// State of one open port, shared between the API calls and the worker. API calls start operations
// under the mutex and wake the worker; whichever side completes one calls finish(), also under the
// mutex.
struct Comm : Object {
    // Both descriptors are set before the worker starts and reset after it has been joined, which
    // is why run() can read them without the mutex.
    int fd = -1;
    int wake_fd = -1;
    std::thread worker;

    std::mutex mutex;  // everything below
    bool closed = false;
    // Set once and not cleared again: after a hang-up new reads, writes and line waits are refused
    // with ERROR_BROKEN_PIPE until the port is reopened.
    bool hung_up = false;
    bool modem_lines = false;
    // Line state at the latest sample; check_lines() compares against it to find changes.
    int modem_last = 0;
    DWORD mask = 0;
    // Baud rate and bits per character serve to estimate how long the output queue takes to drain.
    // The rate stays non-zero because apply_dcb() refuses rates that speed_of() does not know.
    DWORD baud = 9600;
    unsigned bits_per_char = 10;
    Transfer read, write;
    LineWait line;

    ~Comm() override { shut_down(); }
    void on_close() override { shut_down(); }

    void shut_down();
    void run();
    void wake() {
        std::uint64_t one = 1;
        ssize_t r = ::write(wake_fd, &one, sizeof one);
        (void)r;  // a full counter already wakes the worker
    }
    // Call with the mutex held. The slot is freed for the next operation, while done keeps its
    // value so that ReadFile can still return the count.
    void finish(Transfer& t, DWORD status) {
        t.active = false;
        complete_overlapped(t.overlapped, t.event, status, t.done);
        t.event.reset();
    }
    // The events are stored before the operation is signalled, so a thread woken by it finds the
    // mask filled in. On failure the caller's mask is left untouched.
    void finish(LineWait& w, DWORD status, DWORD events) {
        w.active = false;
        if (status == ERROR_SUCCESS) *w.mask_out = events;
        complete_overlapped(w.overlapped, w.event, status, 0);
        w.event.reset();
    }
    // The device is gone (or cannot be watched): everything pending fails.
    void hang_up(DWORD error = ERROR_BROKEN_PIPE) {
        hung_up = true;
        if (read.active) finish(read, error);
        if (write.active) finish(write, error);
        if (line.active) finish(line, error, 0);
    }
    void pump_read();
    // Returns the time in ms after which the drain should be checked again, or -1.
    int pump_write(std::unique_lock<std::mutex>& lock);
    void check_lines();
};

// Reads until the request is full or the driver has nothing more; called with the mutex held by
// both ReadFile and the worker. With 10 bytes wanted and 4 available, done becomes 4, the next
// read gives EAGAIN and the request stays active; a later call continues at buffer + 4.
void Comm::pump_read() {
    while (read.active && read.done < read.wanted) {
        ssize_t n = ::read(fd, read.buffer + read.done, read.wanted - read.done);
        if (n > 0) {
            read.done += static_cast<DWORD>(n);
        } else if (n == 0) {  // a tty reads 0 only once it has been hung up
            hang_up();
            return;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN) {
            return;
        } else if (errno == EIO) {
            hang_up();
            return;
        } else {
            finish(read, error_from_errno(errno));
            return;
        }
    }
    // Also reached at once for a request of zero bytes, which succeeds with a count of 0.
    if (read.active) finish(read, ERROR_SUCCESS);
}

// Runs a write in two stages: first hand over the remaining bytes, then wait until the driver has
// sent them. The write completes after the second stage, so its completion means the data has left
// the queue. The lock is passed in because the final wait has to release it.
int Comm::pump_write(std::unique_lock<std::mutex>& lock) {
    while (write.active && !write.draining) {
        if (write.done == write.wanted) {
            write.draining = true;
            break;
        }
        ssize_t n = ::write(fd, write.buffer + write.done, write.wanted - write.done);
        if (n > 0) {
            write.done += static_cast<DWORD>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // The driver's buffer is full; run() polls for POLLOUT and calls again when there is
            // room.
            return -1;
        } else if (n < 0 && errno == EIO) {
            hang_up();
            return -1;
        } else {
            finish(write, error_from_errno(errno));
            return -1;
        }
    }
    if (!write.active) return -1;
    // Rounds up, so the worker does not come back early: 96 queued bytes at 9600 baud and 10 bits
    // each give 100 ms, and a single byte gives 2 ms instead of 1. The clamp keeps the delay
    // between 1 ms and 1 s, so a slow line is checked again each second.
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        // Come back when the queue should have gone out at the line speed.
        long ms = (static_cast<long>(queued) * bits_per_char * 1000 + baud - 1) / baud;
        return static_cast<int>(std::clamp(ms, 1L, 1000L));
    }
    // What is left sits in the hardware; tcdrain waits for it without the lock.
    lock.unlock();
    // errno is saved before the mutex is taken again, since locking may change it.
    int rc = tcdrain(fd);
    int err = errno;
    lock.lock();
    // The write may have ended while the lock was free: a ReadFile that meets a hang-up fails
    // every pending operation. Testing active again avoids completing it twice. ENOTTY counts as
    // success, as such a device has nothing to drain.
    if (write.active) finish(write, rc == 0 || err == ENOTTY ? ERROR_SUCCESS : error_from_errno(err));
    return -1;
}

void Comm::check_lines() {
    if (!line.active || !modem_lines) return;
    int status = 0;
    if (ioctl(fd, TIOCMGET, &status) != 0) return;
    // XOR leaves a bit set for each line that differs from the previous sample. The sample is
    // stored even if no change is in the mask, so an ignored change is not reported later. Since
    // sampling pauses between waits, a change made then shows up in the next wait's first sample,
    // unless the line has already gone back.
    int changed = status ^ modem_last;
    modem_last = status;
    DWORD events = 0;
    if ((mask & EV_CTS) && (changed & TIOCM_CTS)) events |= EV_CTS;
    if ((mask & EV_DSR) && (changed & TIOCM_DSR)) events |= EV_DSR;
    if ((mask & EV_RLSD) && (changed & TIOCM_CAR)) events |= EV_RLSD;
    // Ring is reported on its rising edge; the other lines report both directions.
    if ((mask & EV_RING) && (changed & TIOCM_RNG) && (status & TIOCM_RNG)) events |= EV_RING;
    if (events) finish(line, ERROR_SUCCESS, events);
}

// Worker loop: choose what to poll under the mutex, sleep without it, then lock again and advance
// whatever is pending. The poll set is rebuilt on each pass, so an operation started during the
// sleep needs wake() to be noticed.
void Comm::run() {
    int drain_ms = -1;
    for (;;) {
        // The wake descriptor comes first, so an idle or hung-up port polls with a count of 1 and
        // leaves the device out. Otherwise a hung-up device would make poll return immediately
        // over and over.
        pollfd fds[2] = {{wake_fd, POLLIN, 0}, {fd, 0, 0}};
        nfds_t count = 1;
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closed) return;
            if (!hung_up && (read.active || write.active || line.active)) {
                // Hang-ups are reported even with no events asked for.
                if (read.active) fds[1].events |= POLLIN;
                // While draining, the device could well be writable, and asking for POLLOUT would
                // make the loop spin; the timeout from pump_write() paces it instead.
                if (write.active && !write.draining) fds[1].events |= POLLOUT;
                count = 2;
                if (write.active && write.draining) timeout = drain_ms;
                // The shorter delay wins: a drain delay of 100 ms is cut to 10 for line sampling,
                // one of 3 ms stays, and no delay (-1) becomes 10.
                if (line.active && modem_lines)
                    timeout = timeout < 0 ? modem_sample_ms : std::min(timeout, modem_sample_ms);
            }
        }
        int rc = poll(fds, count, timeout);
        if (rc < 0 && errno != EINTR) {
            // Never leave an operation pending that nobody watches any more.
            std::lock_guard<std::mutex> lock(mutex);
            if (hung_up) return;
            // Marks the port as hung up, so the next pass polls the wake descriptor alone; if that
            // fails as well, the thread ends with nothing left pending.
            hang_up(ERROR_GEN_FAILURE);
            continue;
        }
        // Reading an eventfd resets its counter, so several wake-ups collapse into one and the
        // next poll can sleep again.
        if (fds[0].revents & POLLIN) {
            std::uint64_t value;
            ssize_t r = ::read(wake_fd, &value, sizeof value);
            (void)r;
        }
        std::unique_lock<std::mutex> lock(mutex);
        // State may have changed during poll, so both flags are checked again before touching the
        // device.
        if (closed) return;
        if (hung_up) continue;
        // Pumping comes before the hang-up test, so bytes that arrived just before the line
        // dropped can still fill the pending read.
        pump_read();
        drain_ms = pump_write(lock);
        check_lines();
        if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !hung_up) hang_up();
    }
}

// Stops the worker, aborts what is pending and gives the device back. It runs from on_close() and
// again from the destructor; the second call finds the port closed with no thread to join and
// returns.
void Comm::shut_down() {
    {
        // The lock is confined to this block: the worker needs the mutex to see closed, so joining
        // while holding it would deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        if (closed && !worker.joinable()) return;
        closed = true;
    }
    if (worker.joinable()) {
        // The worker may be sleeping in poll without a timeout, so it has to be woken before the
        // join.
        wake();
        worker.join();
    }
    // The worker is gone: nothing but this thread touches the records now.
    std::lock_guard<std::mutex> lock(mutex);
    if (read.active) finish(read, ERROR_OPERATION_ABORTED);
    if (write.active) finish(write, ERROR_OPERATION_ABORTED);
    if (line.active) finish(line, ERROR_OPERATION_ABORTED, 0);
    if (fd >= 0) release_device(fd);
    if (wake_fd >= 0) ::close(wake_fd);
    fd = wake_fd = -1;
}

// "COMn" or "\\.\COMn" with n from 1 to 255; returns n or 0.
int port_number(const char* name) {
    if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
    // The tests short-circuit, so a name shorter than three characters stops at its terminator.
    if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return 0;
    const char* digits = name + 3;
    std::size_t length = std::strlen(digits);
    // A leading zero is refused, which rules out both COM0 and spellings such as COM01. Three
    // digits at most also keep n from overflowing.
    if (length == 0 || length > 3 || digits[0] == '0') return 0;
    int n = 0;
    for (const char* p = digits; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
        n = n * 10 + (*p - '0');
    }
    // COM255 gives 255, while COM256 passes the length test and is refused here.
    return n <= 255 ? n : 0;
}

// Accepts exact matches from the table; B0 stands for an unsupported rate, and apply_dcb() turns
// it into an error.
speed_t speed_of(DWORD baud) {
    static const struct {
        DWORD rate;
        speed_t code;
    } rates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000}};
    for (const auto& r : rates)
        if (r.rate == baud) return r.code;
    return B0;
}

// The returned shared pointer keeps the port object alive for the whole API call, even if another
// thread closes the handle meanwhile. That is why callers check closed again after taking the
// mutex.
std::shared_ptr<Comm> find_comm(HANDLE handle) {
    std::shared_ptr<Comm> comm = find<Comm>(handle);
    if (!comm) SetLastError(ERROR_INVALID_HANDLE);
    return comm;
}

// Sets the last error and returns FALSE in one expression. It also serves for ERROR_IO_PENDING,
// where the operation has started and will complete later.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The device at `path`, as a port: a terminal not in use, set raw, with its
// I/O worker.
HANDLE open_device(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) {
        SetLastError(error_from_errno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (!S_ISCHR(st.st_mode)) {  // neither a path nor the environment opens an ordinary file
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(error_from_errno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto close_fail = [fd](DWORD error) {
        ::close(fd);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    if (!isatty(fd)) return close_fail(ERROR_FILE_NOT_FOUND);
    // A port in use fails like a missing one. The lock is the whole claim:
    // it dies with the process, where the terminal's exclusive mode would
    // outlive a killed program on a device someone else keeps open (a
    // simulator's pseudo-terminal) and lock every ordinary user out.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return close_fail(ERROR_ACCESS_DENIED);
    // From here on the device is ours: a failure gives it back as it was.
    auto release_fail = [fd](DWORD error) {
        release_device(fd);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };

    termios tio;
    if (tcgetattr(fd, &tio) != 0) return release_fail(ERROR_GEN_FAILURE);
    save_settings(fd, tio);
    cfmakeraw(&tio);
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return release_fail(ERROR_GEN_FAILURE);

    int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return release_fail(ERROR_NOT_ENOUGH_MEMORY);

    auto comm = std::make_shared<Comm>();
    comm->fd = fd;
    comm->wake_fd = wake_fd;
    int status = 0;
    comm->modem_lines = ioctl(fd, TIOCMGET, &status) == 0;
    comm->modem_last = status;
    try {
        comm->worker = std::thread([c = comm.get()] { c->run(); });
    } catch (...) {
        comm->shut_down();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return add_handle(std::move(comm));
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD flags, HANDLE) {
    if (!name || creation != OPEN_EXISTING || (access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!(flags & FILE_FLAG_OVERLAPPED)) {  // only overlapped ports are provided
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    int n = port_number(name);
    if (n == 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string variable = "COM" + std::to_string(n);
    const char* mapped = std::getenv(variable.c_str());
    std::string path = mapped && *mapped ? mapped : "/dev/ttyS" + std::to_string(n - 1);
    return open_device(path.c_str());
}

HANDLE open_comm_device(LPCSTR path, DWORD access, DWORD flags) {
    if (!path || (access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!(flags & FILE_FLAG_OVERLAPPED)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    return open_device(path);
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
    std::shared_ptr<Comm> c = find_comm(handle);
    if (!c) return FALSE;
    // Masks with other events, such as received characters, are refused outright, so a caller does
    // not wait for something that would not be reported.
    if (mask & ~(EV_CTS | EV_DSR | EV_RLSD | EV_RING)) return fail(ERROR_NOT_SUPPORTED);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (c->closed) return fail(ERROR_INVALID_HANDLE);
    c->mask = mask;
    // A new mask ends a running wait with no events, as the system does.
    if (c->line.active) c->finish(c->line, ERROR_SUCCESS, 0);
    // Takes a fresh baseline, so changes from before this call do not end the next wait.
    int status = 0;
    if (c->modem_lines && ioctl(c->fd, TIOCMGET, &status) == 0) c->modem_last = status;
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    std::shared_ptr<Comm> c = find_comm(handle);
    if (!c) return FALSE;
    if (!timeouts) return fail(ERROR_INVALID_PARAMETER);
    // Only "no time-outs" is provided: reads wait for their full count.
    if (timeouts->ReadIntervalTimeout || timeouts->ReadTotalTimeoutMultiplier || timeouts->ReadTotalTimeoutConstant ||
        timeouts->WriteTotalTimeoutMultiplier || timeouts->WriteTotalTimeoutConstant)
        return fail(ERROR_NOT_SUPPORTED);
    return TRUE;
}

// Translates a DCB into termios settings. It works on a copy and assigns out at the very end, so a
// refused DCB leaves the caller's settings as they were.
DWORD win32_detail::apply_dcb(const DCB& dcb, termios& out) {
    speed_t speed = speed_of(dcb.BaudRate);
    if (speed == B0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
        (dcb.StopBits != ONESTOPBIT && dcb.StopBits != TWOSTOPBITS))
        return ERROR_INVALID_PARAMETER;
    // Settings termios has no counterpart for are refused rather than ignored.
    if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity || dcb.fNull || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE ||
        dcb.fRtsControl == RTS_CONTROL_TOGGLE)
        return ERROR_NOT_SUPPORTED;

    termios tio = out;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL | HUPCL;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // ByteSize was checked to be 5 to 8, so the index runs from 0 to 3; 8 picks CS8.
    tio.c_cflag |= sizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
    case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: tio.c_cflag |= PARENB; break;
    // CMSPAR makes the parity bit constant: 1 together with PARODD, which is mark, and 0 without
    // it, which is space.
    case MARKPARITY: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (dcb.fParity && dcb.Parity != NOPARITY) tio.c_iflag |= INPCK;
    if (dcb.StopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) tio.c_cflag |= CRTSCTS;
    if (dcb.fOutX) tio.c_iflag |= IXON;
    if (dcb.fInX) tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    out = tio;
    return ERROR_SUCCESS;
}

BOOL SetCommState(HANDLE handle, LPDCB dcb) {
    std::shared_ptr<Comm> c = find_comm(handle);
    if (!c) return FALSE;
    if (!dcb) return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (c->closed) return fail(ERROR_INVALID_HANDLE);
    termios tio;
    if (tcgetattr(c->fd, &tio) != 0) return fail(error_from_errno(errno));
    // The current settings serve as the starting point, so flags that apply_dcb() does not touch
    // are kept.
    if (DWORD error = apply_dcb(*dcb, tio)) return fail(error);
    if (tcsetattr(c->fd, TCSANOW, &tio) != 0) return fail(error_from_errno(errno));

    if (c->modem_lines) {  // a pseudo-terminal has no lines to drive
        int dtr = TIOCM_DTR, rts = TIOCM_RTS;
        // These requests set or clear just the bits in the given mask, leaving the other lines
        // alone. Any DTR mode other than enable lowers the line here, since the handshake mode has
        // been refused already.
        ioctl(c->fd, dcb->fDtrControl == DTR_CONTROL_ENABLE ? TIOCMBIS : TIOCMBIC, &dtr);
        // Under hardware handshake the driver operates RTS itself, so it is not set by hand.
        if (dcb->fRtsControl != RTS_CONTROL_HANDSHAKE)
            ioctl(c->fd, dcb->fRtsControl == RTS_CONTROL_ENABLE ? TIOCMBIS : TIOCMBIC, &rts);
    }
    c->baud = dcb->BaudRate;
    // Start bit, data bits, optional parity bit and stop bits: 8 data bits without parity and with
    // one stop bit make 10; with parity and two stop bits, 12.
    c->bits_per_char =
        1u + dcb->ByteSize + (dcb->Parity != NOPARITY ? 1u : 0u) + (dcb->StopBits == TWOSTOPBITS ? 2u : 1u);
    return TRUE;
}

// Starts an overlapped read. It returns TRUE if the bytes already received fill the request;
// otherwise it fails with ERROR_IO_PENDING and the worker completes it. Partial data does not end
// it, so a request for 10 bytes stays pending after 4.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD to_read, LPDWORD read, LPOVERLAPPED overlapped) {
    std::shared_ptr<Comm> c = find_comm(handle);
    if (!c) return FALSE;
    if (!overlapped || (!buffer && to_read)) return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (c->closed) return fail(ERROR_INVALID_HANDLE);
    if (c->read.active) return fail(ERROR_INVALID_PARAMETER);  // one read at a time
    if (c->hung_up) return fail(ERROR_BROKEN_PIPE);
    Transfer& t = c->read;
    // Clears the count left over from the previous read before the new one starts.
    t = Transfer{};
    t.active = true;
    t.overlapped = overlapped;
    t.event = start_overlapped(overlapped);
    t.buffer = static_cast<BYTE*>(buffer);
    t.wanted = to_read;
    c->pump_read();  // what is already there may complete it at once
    if (!t.active) {
        // pump_read() has finished the request already, so its outcome is taken from the
        // OVERLAPPED: an immediate failure is returned directly instead of as pending.
        ULONG_PTR status = overlapped->Internal;
        if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status));
        if (read) *read = t.done;
        return TRUE;
    }
    // The worker may be asleep without watching for input; waking it makes it rebuild its poll
    // set.
    c->wake();
    return fail(ERROR_IO_PENDING);
}

// Starts an overlapped write and reports it as pending even if the driver took every byte, because
// completion waits for the drain. A write of zero bytes takes the same route through the worker.
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED overlapped) {
    std::shared_ptr<Comm> c = find_comm(handle);
    if (!c) return FALSE;
    if (!overlapped || (!buffer && to_write)) return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (c->closed) return fail(ERROR_INVALID_HANDLE);
    if (c->write.active) return fail(ERROR_INVALID_PARAMETER);  // one write at a time
    if (c->hung_up) return fail(ERROR_BROKEN_PIPE);
    Transfer& t = c->write;
    t = Transfer{};
    t.active = true;
    t.overlapped = overlapped;
    t.event = start_overlapped(overlapped);
    t.buffer = const_cast<BYTE*>(static_cast<const BYTE*>(buffer));
    t.wanted = to_write;
    // Hand the bytes to the driver now; the worker waits for the drain.
    while (t.done < t.wanted) {
        // A full buffer or an error just ends the loop; the worker's pump_write() repeats the call
        // for the remaining bytes and deals with the result there.
        ssize_t n = ::write(c->fd, t.buffer + t.done, t.wanted - t.done);
        if (n > 0) t.done += static_cast<DWORD>(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    (void)written;  // filled only by an immediate completion, which never happens here
    c->wake();
    return fail(ERROR_IO_PENDING);
}

// Starts a wait for the line changes chosen with SetCommMask. It ends on a matching change, a new
// mask, a hang-up or the closing of the port. On a device without modem lines no change can end
// it.
BOOL WaitCommEvent(HANDLE handle, LPDWORD event_mask, LPOVERLAPPED overlapped) {
    std::shared_ptr<Comm> c = find_comm(handle);
    if (!c) return FALSE;
    if (!overlapped || !event_mask) return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (c->closed) return fail(ERROR_INVALID_HANDLE);
    // A wait with an empty mask could not be ended by a line change, and just one wait may run at
    // a time.
    if (c->mask == 0 || c->line.active) return fail(ERROR_INVALID_PARAMETER);
    if (c->hung_up) return fail(ERROR_BROKEN_PIPE);
    LineWait& w = c->line;
    w.active = true;
    w.overlapped = overlapped;
    w.event = start_overlapped(overlapped);
    w.mask_out = event_mask;
    c->wake();
    return fail(ERROR_IO_PENDING);
}

// Reads the lines directly from the driver and leaves modem_last alone, so asking for the status
// does not hide a change from a running wait.
BOOL GetCommModemStatus(HANDLE handle, LPDWORD modem_status) {
    std::shared_ptr<Comm> c = find_comm(handle);
    if (!c) return FALSE;
    if (!modem_status) return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(c->mutex);
    if (c->closed) return fail(ERROR_INVALID_HANDLE);
    int status = 0;
    // A device without modem lines, such as a pseudo-terminal, ends up here.
    if (ioctl(c->fd, TIOCMGET, &status) != 0) return fail(ERROR_NOT_SUPPORTED);
    DWORD s = 0;
    if (status & TIOCM_CTS) s |= MS_CTS_ON;
    if (status & TIOCM_DSR) s |= MS_DSR_ON;
    if (status & TIOCM_RNG) s |= MS_RING_ON;
    if (status & TIOCM_CAR) s |= MS_RLSD_ON;
    *modem_status = s;
    return TRUE;
}
