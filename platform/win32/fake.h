// Scripted stand-in for the comm calls of platform/win32, linked in place of
// the real layer (library win32_fake). Events, waits and threads are the real
// ones; the port is a fake whose operations complete when the test says so.
// The control calls below act on the port opened last.
#pragma once

#include "platform/win32/win32.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win32_fake {

// Forgets the script and the records (not the open ports).
void reset();

// Failures of the set-up calls; each stays in force until changed.
void fail_create_file(bool fail);  // CreateFileA and open_comm_device give INVALID_HANDLE_VALUE
void fail_set_comm_mask(bool fail);
void fail_set_comm_timeouts(bool fail);
void fail_set_comm_state(bool fail);
// The CreateEventA call that comes `index` calls from now gives null (-1: none).
void fail_create_event(int index);
void fail_thread_start(bool fail);
// The next start of a read, write or line wait returns FALSE with this error
// instead of going pending (0: no failure).
void fail_read_start(DWORD error);
void fail_write_start(DWORD error);
void fail_line_wait_start(DWORD error);
// What GetCommModemStatus reports, or that it fails.
void set_modem_status(DWORD status);
void fail_modem_status(bool fail);

// Records. Every call the port class makes gets a stamp from one counter;
// stamp() draws the next number for a test's own records, so both can be
// put in one order.
struct Call {
    std::uint64_t stamp;
    std::string name;  // "CreateFileA", "ReadFile", "CloseHandle(port)", ...
};
std::vector<Call> calls();
std::uint64_t stamp();

// What the last CreateFileA or open_comm_device was given (the latter takes
// no sharing mode, security or template, and always opens an existing device).
struct OpenArgs {
    std::string name;
    DWORD access = 0, share = 0, creation = 0, flags = 0;
    bool security = false, template_file = false;
};
OpenArgs last_open();
DCB last_dcb();
COMMTIMEOUTS last_timeouts();
DWORD last_mask();
int open_ports();
int reads_started();
int writes_started();
int line_waits_started();

// Operations. The wait_ calls give false when nothing is pending within the time.
bool wait_read(DWORD* requested = nullptr, int timeout_ms = 5000);
bool complete_read(const std::string& bytes);  // at most the requested count
bool fail_read(DWORD error);
bool wait_write(std::string* data = nullptr, int timeout_ms = 5000);
bool complete_write();
bool fail_write(DWORD error);
bool wait_line_wait(int timeout_ms = 5000);
bool complete_line_wait(DWORD events);
bool fail_line_wait(DWORD error);
bool read_pending();
bool write_pending();

}  // namespace win32_fake
