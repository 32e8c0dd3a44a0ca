// The scripted fake of the comm calls, plus CreateEventA and _beginthreadex
// with failure injection; everything else comes from the real sync code.
#include "platform/win32/fake.h"
#include "platform/win32/detail.h"

#include <cerrno>
#include <chrono>
#include <cstring>

using namespace win32_detail;

namespace {

// One slot for one kind of operation, reused from one start to the next. It is busy from start()
// until finish(), and what the caller passed in is kept as pointers, so the record, the read
// buffer and the mask variable must stay alive for that long.
struct Op {
    bool active = false;
    OVERLAPPED* overlapped = nullptr;
    std::shared_ptr<Event> event;
    BYTE* buffer = nullptr;
    DWORD size = 0;
    std::string data;  // bytes of a write
    DWORD* mask_out = nullptr;
};

// A port has one slot each for reading, writing and waiting on the lines, so one operation of each
// kind can be pending side by side. State::current still refers to the port after its handle is
// gone, which is why `closed` is needed to tell a dead port from a live one.
struct FakePort : Object {
    Op read, write, line;
    bool closed = false;
    void on_close() override;
};

// Everything the fake knows, shared by the calls of the layer and the test's side. `mutex` guards
// all of it, the slots of the ports included; `changed` is notified when an operation starts or a
// port closes.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t next_stamp = 1;
    std::vector<win32_fake::Call> calls;

    bool fail_create_file = false, fail_mask = false, fail_timeouts = false, fail_state = false;
    bool fail_thread = false;
    // Counts down with each CreateEventA call and fails the one that finds 0; a negative value
    // means no failure is planned.
    int fail_event_index = -1;
    DWORD fail_read = 0, fail_write = 0, fail_line = 0;
    DWORD modem_status = 0;
    bool fail_modem = false;

    win32_fake::OpenArgs open_args;
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    DWORD mask = 0;
    int open_ports = 0, reads = 0, writes = 0, line_waits = 0;
    std::shared_ptr<FakePort> current;

    // The caller holds `mutex`, so the order of the stamps is the order of the entries in `calls`.
    void record(const char* name) { calls.push_back({next_stamp++, name}); }
};

State& state() {
    // Allocated once and never deleted, so a thread or a handle still in use while the program
    // exits finds the state intact.
    static State* s = new State;
    return *s;
}

// Sets the error and gives FALSE, so that a call can fail in a single return statement.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Ends a started operation; the caller holds the state mutex. The event is signalled under that
// mutex, so a woken thread that starts its next operation waits there until the slot is free
// again.
void finish(Op& op, DWORD status, DWORD bytes) {
    op.active = false;
    complete_overlapped(op.overlapped, op.event, status, bytes);
    op.event.reset();
}

// Takes the state mutex, which is not recursive, so CloseHandle on a port must not be called with
// it held.
void FakePort::on_close() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record("CloseHandle(port)");
    closed = true;
    --s.open_ports;
    // Whatever is still pending ends as aborted with 0 bytes, and its event is signalled, so a
    // thread waiting for the completion wakes up.
    for (Op* op : {&read, &write, &line})
        if (op->active) finish(*op, ERROR_OPERATION_ABORTED, 0);
    s.changed.notify_all();
}

// Gives null and sets ERROR_INVALID_HANDLE for an unknown handle and also for one of another kind,
// such as an event, because find() casts to FakePort. The callers hold the state mutex, which
// guards `closed`.
std::shared_ptr<FakePort> port_of(HANDLE handle) {
    std::shared_ptr<FakePort> p = find<FakePort>(handle);
    if (!p || p->closed) SetLastError(ERROR_INVALID_HANDLE);
    return p && !p->closed ? p : nullptr;
}

// Starts `op` as a pending operation unless the script makes its start fail.
BOOL start(Op& op, DWORD& fail_next, int& counter, OVERLAPPED* overlapped) {
    State& s = state();
    if (!overlapped) return fail(ERROR_INVALID_PARAMETER);
    if (op.active) return fail(ERROR_INVALID_PARAMETER);
    // A planned failure is used up by the start it hits, since `fail_next` refers to the field in
    // State. The checks above come first, so a start they refuse leaves the plan in force.
    if (fail_next) {
        DWORD error = fail_next;
        fail_next = 0;
        return fail(error);
    }
    // Counts only operations that really went pending, not refused starts.
    ++counter;
    op.active = true;
    op.overlapped = overlapped;
    // The slot shares ownership of the event until finish(), so the event object outlasts the
    // closing of its handle. It is null when the record names no event.
    op.event = start_overlapped(overlapped);
    s.changed.notify_all();
    // An operation never completes within its start: success too is FALSE, told from failure by
    // ERROR_IO_PENDING.
    return fail(ERROR_IO_PENDING);
}

// `which` selects the slot. The condition looks up the current port afresh on every wake-up, so a
// port opened during the wait counts too. The lock is released while waiting and held again on
// return, so the caller can read the slot straight away.
bool wait_for(Op FakePort::*which, int timeout_ms, std::unique_lock<std::mutex>& lock) {
    State& s = state();
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                              [&] { return s.current && !s.current->closed && (s.current.get()->*which).active; });
}

// Looks without waiting. The caller must hold the state mutex for as long as it uses the pointer,
// or the operation could end or the port be replaced meanwhile.
Op* pending(Op FakePort::*which) {
    State& s = state();
    if (!s.current || s.current->closed) return nullptr;
    Op& op = s.current.get()->*which;
    return op.active ? &op : nullptr;
}

}  // namespace

// The calls of the layer, as the fake does them.

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.record("CreateEventA");
        // With an index of 2, two calls pass and take it to 1 and 0; the third finds 0, fails and
        // leaves -1, so later calls pass again.
        if (s.fail_event_index >= 0 && s.fail_event_index-- == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    if (name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return create_event(manual_reset != FALSE, initial_state != FALSE);
}

std::uintptr_t _beginthreadex(void*, unsigned stack_size, unsigned(WINAPI* start_routine)(void*), void* argument,
                              unsigned init_flags, unsigned* thread_id) {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.record("_beginthreadex");
        // Reported through errno and a result of 0, as the C run time does, not through
        // SetLastError.
        if (s.fail_thread) {
            errno = EAGAIN;
            return 0;
        }
    }
    return begin_thread(stack_size, start_routine, argument, init_flags, thread_id);
}

namespace {

// CreateFileA and open_comm_device: the call recorded under its own name.
HANDLE open_fake(const char* call, const win32_fake::OpenArgs& args, bool named) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record(call);
    // Kept before the outcome is decided, so last_open() also shows the arguments of a failed
    // open.
    s.open_args = args;
    if (s.fail_create_file || !named) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto port = std::make_shared<FakePort>();
    // From here the test's control calls act on this port. A failed open returns earlier and
    // leaves the previous port current.
    s.current = port;
    ++s.open_ports;
    return add_handle(std::move(port));
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags,
                   HANDLE template_file) {
    return open_fake("CreateFileA",
                     {name ? name : "", access, share, creation, flags, security != nullptr, template_file != nullptr},
                     name != nullptr);
}

HANDLE open_comm_device(LPCSTR path, DWORD access, DWORD flags) {
    return open_fake("open_comm_device", {path ? path : "", access, 0, OPEN_EXISTING, flags, false, false},
                     path != nullptr);
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record("SetCommMask");
    // Stored before the checks, so last_mask() shows what was asked for even when the call fails.
    s.mask = mask;
    if (!port_of(handle)) return FALSE;
    return s.fail_mask ? fail(ERROR_INVALID_PARAMETER) : TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record("SetCommTimeouts");
    // A null pointer leaves the previously stored time-outs in place and makes the call fail
    // below.
    if (timeouts) s.timeouts = *timeouts;
    if (!port_of(handle)) return FALSE;
    return s.fail_timeouts || !timeouts ? fail(ERROR_INVALID_PARAMETER) : TRUE;
}

BOOL SetCommState(HANDLE handle, LPDCB dcb) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record("SetCommState");
    if (dcb) std::memcpy(&s.dcb, dcb, sizeof(DCB));
    if (!port_of(handle)) return FALSE;
    return s.fail_state || !dcb ? fail(ERROR_INVALID_PARAMETER) : TRUE;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD to_read, LPDWORD, LPOVERLAPPED overlapped) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record("ReadFile");
    std::shared_ptr<FakePort> p = port_of(handle);
    if (!p) return FALSE;
    // Nothing is read here: the buffer is only remembered, and complete_read() fills it later.
    p->read.buffer = static_cast<BYTE*>(buffer);
    p->read.size = to_read;
    return start(p->read, s.fail_read, s.reads, overlapped);
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD to_write, LPDWORD, LPOVERLAPPED overlapped) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record("WriteFile");
    std::shared_ptr<FakePort> p = port_of(handle);
    if (!p) return FALSE;
    p->write.size = to_write;
    // Copied at the start, so wait_write() shows the bytes as they were then, even if the caller
    // changes its buffer afterwards.
    p->write.data.assign(static_cast<const char*>(buffer), to_write);
    return start(p->write, s.fail_write, s.writes, overlapped);
}

BOOL WaitCommEvent(HANDLE handle, LPDWORD event_mask, LPOVERLAPPED overlapped) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record("WaitCommEvent");
    std::shared_ptr<FakePort> p = port_of(handle);
    if (!p) return FALSE;
    // The mask variable is written only when complete_line_wait() ends the wait.
    p->line.mask_out = event_mask;
    return start(p->line, s.fail_line, s.line_waits, overlapped);
}

BOOL GetCommModemStatus(HANDLE handle, LPDWORD modem_status) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record("GetCommModemStatus");
    if (!port_of(handle)) return FALSE;
    if (s.fail_modem || !modem_status) return fail(ERROR_GEN_FAILURE);
    *modem_status = s.modem_status;
    return TRUE;
}

// The test's side.

namespace win32_fake {

// next_stamp runs on, so stamps from before and after a reset still compare. open_ports stays
// because on_close() will count down for each port still open, and pending operations stay
// pending.
void reset() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.clear();
    s.fail_create_file = s.fail_mask = s.fail_timeouts = s.fail_state = s.fail_thread = false;
    s.fail_event_index = -1;
    s.fail_read = s.fail_write = s.fail_line = 0;
    s.modem_status = 0;
    s.fail_modem = false;
    s.open_args = {};
    s.dcb = {};
    s.timeouts = {};
    s.mask = 0;
    s.reads = s.writes = s.line_waits = 0;
}

// Each setter takes the lock but wakes nobody, since wait_for() depends on none of these fields.
#define WB_FAKE_SETTER(function, field, type)            \
    void function(type value) {                          \
        std::lock_guard<std::mutex> lock(state().mutex); \
        state().field = value;                           \
    }
WB_FAKE_SETTER(fail_create_file, fail_create_file, bool)
WB_FAKE_SETTER(fail_set_comm_mask, fail_mask, bool)
WB_FAKE_SETTER(fail_set_comm_timeouts, fail_timeouts, bool)
WB_FAKE_SETTER(fail_set_comm_state, fail_state, bool)
WB_FAKE_SETTER(fail_create_event, fail_event_index, int)
WB_FAKE_SETTER(fail_thread_start, fail_thread, bool)
WB_FAKE_SETTER(fail_read_start, fail_read, DWORD)
WB_FAKE_SETTER(fail_write_start, fail_write, DWORD)
WB_FAKE_SETTER(fail_line_wait_start, fail_line, DWORD)
WB_FAKE_SETTER(set_modem_status, modem_status, DWORD)
WB_FAKE_SETTER(fail_modem_status, fail_modem, bool)
#undef WB_FAKE_SETTER

#define WB_FAKE_GETTER(function, field, type)            \
    type function() {                                    \
        std::lock_guard<std::mutex> lock(state().mutex); \
        return state().field;                            \
    }
WB_FAKE_GETTER(calls, calls, std::vector<Call>)
WB_FAKE_GETTER(last_open, open_args, OpenArgs)
WB_FAKE_GETTER(last_dcb, dcb, DCB)
WB_FAKE_GETTER(last_timeouts, timeouts, COMMTIMEOUTS)
WB_FAKE_GETTER(last_mask, mask, DWORD)
WB_FAKE_GETTER(open_ports, open_ports, int)
WB_FAKE_GETTER(reads_started, reads, int)
WB_FAKE_GETTER(writes_started, writes, int)
WB_FAKE_GETTER(line_waits_started, line_waits, int)
#undef WB_FAKE_GETTER

std::uint64_t stamp() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().next_stamp++;
}

bool wait_read(DWORD* requested, int timeout_ms) {
    std::unique_lock<std::mutex> lock(state().mutex);
    if (!wait_for(&FakePort::read, timeout_ms, lock)) return false;
    if (requested) *requested = state().current->read.size;
    return true;
}

bool complete_read(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(state().mutex);
    Op* op = pending(&FakePort::read);
    // Too many bytes are refused and the read stays pending: for a request of 4, five bytes give
    // false, and three can still complete it. An empty string completes the read with 0 bytes.
    if (!op || bytes.size() > op->size) return false;
    // The bytes must be in place before finish() signals the event, because the woken thread may
    // use the buffer at once.
    std::memcpy(op->buffer, bytes.data(), bytes.size());
    finish(*op, ERROR_SUCCESS, static_cast<DWORD>(bytes.size()));
    return true;
}

// Ends a read that is already pending, unlike fail_read_start(), which keeps the next one from
// starting.
bool fail_read(DWORD error) {
    std::lock_guard<std::mutex> lock(state().mutex);
    Op* op = pending(&FakePort::read);
    if (!op) return false;
    finish(*op, error, 0);
    return true;
}

bool wait_write(std::string* data, int timeout_ms) {
    std::unique_lock<std::mutex> lock(state().mutex);
    if (!wait_for(&FakePort::write, timeout_ms, lock)) return false;
    if (data) *data = state().current->write.data;
    return true;
}

bool complete_write() {
    std::lock_guard<std::mutex> lock(state().mutex);
    Op* op = pending(&FakePort::write);
    if (!op) return false;
    // Reports the whole block as written; partial writes are not played.
    finish(*op, ERROR_SUCCESS, op->size);
    return true;
}

bool fail_write(DWORD error) {
    std::lock_guard<std::mutex> lock(state().mutex);
    Op* op = pending(&FakePort::write);
    if (!op) return false;
    finish(*op, error, 0);
    return true;
}

bool wait_line_wait(int timeout_ms) {
    std::unique_lock<std::mutex> lock(state().mutex);
    return wait_for(&FakePort::line, timeout_ms, lock);
}

bool complete_line_wait(DWORD events) {
    std::lock_guard<std::mutex> lock(state().mutex);
    Op* op = pending(&FakePort::line);
    if (!op) return false;
    *op->mask_out = events;
    // The transferred count is 0 because the result of a line wait is the mask, not bytes.
    finish(*op, ERROR_SUCCESS, 0);
    return true;
}

bool fail_line_wait(DWORD error) {
    std::lock_guard<std::mutex> lock(state().mutex);
    Op* op = pending(&FakePort::line);
    if (!op) return false;
    finish(*op, error, 0);
    return true;
}

// Answers at once, and gives false as well when no port was opened or the last one is closed.
bool read_pending() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return pending(&FakePort::read) != nullptr;
}
bool write_pending() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return pending(&FakePort::write) != nullptr;
}

}  // namespace win32_fake
