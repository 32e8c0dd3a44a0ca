// Inside of the POSIX Win32 layer: handle table, waitable objects and the
// overlapped-completion helpers shared by the real comm device and the fake.
#pragma once

#include "platform/win32/win32.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace win32_detail {

struct Object {
    virtual ~Object() = default;
    // Called once, by CloseHandle, after the handle has left the table.
    virtual void on_close() {}
};

struct Waiter {
    std::condition_variable cv;
};

// State of every waitable object is guarded by sync_mutex(); one mutex keeps
// waits on several objects free of lock-order problems.
struct Waitable : Object {
    bool signalled = false;
    bool manual_reset = true;
    std::vector<Waiter*> waiters;
};

struct Event : Waitable {};

std::mutex& sync_mutex();

HANDLE add_handle(std::shared_ptr<Object> object);
std::shared_ptr<Object> find_handle(HANDLE handle);
std::shared_ptr<Object> take_handle(HANDLE handle);
std::size_t handle_count();

template <class T>
std::shared_ptr<T> find(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(find_handle(handle));
}

HANDLE create_event(bool manual_reset, bool initial_state);
std::uintptr_t begin_thread(unsigned stack_size, unsigned(WINAPI* start)(void*), void* argument, unsigned init_flags,
                            unsigned* thread_id);

void set_event(Event& event);
void reset_event(Event& event);

// Marks an overlapped operation as running: resets its event as the system
// does when an operation starts. Returns the event to signal on completion
// (null when the record names none).
std::shared_ptr<Event> start_overlapped(OVERLAPPED* overlapped);
// Publishes the result in the record, then signals the event.
void complete_overlapped(OVERLAPPED* overlapped, const std::shared_ptr<Event>& event, DWORD status, DWORD bytes);

}  // namespace win32_detail
