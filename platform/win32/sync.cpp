// Handles, events, waits, threads and the last error, over pthreads.
#include "platform/win32/detail.h"
#include "platform/win32/diagnostics.h"

#include <pthread.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <unordered_map>

namespace win32_detail {
namespace {

// Implements handles, events, threads and waits on top of pthreads and condition variables. A
// handle is a key into one table of shared objects, and calls take their own reference, so closing
// a handle does not pull an object from under a running wait. Signal states and waiter lists share
// a single mutex; whoever signals an object wakes its registered waiters, which then check their
// condition again. Overlapped operations publish their status in the caller's record first and
// signal the event afterwards. The last error is kept per thread, and calls that succeed here
// leave its old value in place.
thread_local DWORD last_error = ERROR_SUCCESS;

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    // Handle values are never reused, so a stale handle cannot reach a newer object.
    std::uintptr_t next = 0x100;
};

// Never destroyed: threads still running at exit may close handles.
HandleTable& table() {
    static HandleTable* t = new HandleTable;
    return *t;
}

// Becomes signalled when its start routine returns and stays so, because manual_reset keeps its
// default of true.
struct Thread : Waitable {
    unsigned exit_code = 0;
};

// Carries the arguments into the new thread, which takes ownership. Its reference keeps the Thread
// object alive even if the handle is closed while the thread runs.
struct ThreadStart {
    std::shared_ptr<Thread> thread;
    unsigned(WINAPI* start)(void*);
    void* argument;
};

// The caller holds sync_mutex(). Every registered waiter is woken, even for an auto-reset event;
// the first to get the mutex consumes the signal and the others go back to sleep.
void notify(Waitable& w) {
    for (Waiter* waiter : w.waiters) waiter->cv.notify_one();
}

void* thread_main(void* p) {
    std::unique_ptr<ThreadStart> s(static_cast<ThreadStart*>(p));
    unsigned code = s->start(s->argument);
    // Taken only after the start routine has returned, so that routine is free to use events and
    // waits itself. The exit code is stored before the signal becomes visible.
    std::lock_guard<std::mutex> lock(sync_mutex());
    s->thread->exit_code = code;
    s->thread->signalled = true;
    notify(*s->thread);
    return nullptr;
}

}  // namespace

// Not destroyed at exit, because detached threads may still signal or wait then.
std::mutex& sync_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

HANDLE add_handle(std::shared_ptr<Object> object) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> find_handle(HANDLE handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

// Removes the handle and hands its reference to the caller. Of two threads closing the same
// handle, one gets the object and the other null, so on_close runs once.
std::shared_ptr<Object> take_handle(HANDLE handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return nullptr;
    std::shared_ptr<Object> object = std::move(it->second);
    t.objects.erase(it);
    return object;
}

std::size_t handle_count() {
    HandleTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.objects.size();
}

HANDLE create_event(bool manual_reset, bool initial_state) {
    auto event = std::make_shared<Event>();
    event->manual_reset = manual_reset;
    event->signalled = initial_state;
    return add_handle(std::move(event));
}

std::uintptr_t begin_thread(unsigned stack_size, unsigned(WINAPI* start)(void*), void* argument, unsigned init_flags,
                            unsigned* thread_id) {
    static std::atomic<unsigned> next_id{1};
    if (!start || init_flags != 0) {  // suspended start is not provided
        errno = EINVAL;
        return 0;
    }
    auto thread = std::make_shared<Thread>();
    // The handle is entered before the thread is created, so the failure path below has to take it
    // out again.
    HANDLE handle = add_handle(thread);
    auto* s = new ThreadStart{thread, start, argument};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // No one joins the thread; its end is observed by waiting on the Thread object.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size != 0) pthread_attr_setstacksize(&attr, stack_size);
    pthread_t id;
    int rc = pthread_create(&id, &attr, thread_main, s);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // Without a new thread, nobody else would free the start record.
        delete s;
        take_handle(handle);
        // pthread_create returns its error code instead of setting errno.
        errno = rc;
        return 0;
    }
    // The id is a plain counter starting at 1, unrelated to the pthread id.
    if (thread_id) *thread_id = next_id++;
    return reinterpret_cast<std::uintptr_t>(handle);
}

void set_event(Event& event) {
    std::lock_guard<std::mutex> lock(sync_mutex());
    event.signalled = true;
    notify(event);
}

void reset_event(Event& event) {
    std::lock_guard<std::mutex> lock(sync_mutex());
    event.signalled = false;
}

// The event is reset before the record says pending, so a signal left from an earlier operation
// does not end the new wait. A null hEvent, or one that is not an open event, gives null.
std::shared_ptr<Event> start_overlapped(OVERLAPPED* overlapped) {
    std::shared_ptr<Event> event = find<Event>(overlapped->hEvent);
    if (event) reset_event(*event);
    __atomic_store_n(&overlapped->InternalHigh, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&overlapped->Internal, STATUS_PENDING, __ATOMIC_RELEASE);
    return event;
}

void complete_overlapped(OVERLAPPED* overlapped, const std::shared_ptr<Event>& event, DWORD status, DWORD bytes) {
    __atomic_store_n(&overlapped->InternalHigh, bytes, __ATOMIC_RELAXED);
    // The release store comes after the byte count, so a thread that reads the final status with
    // acquire also sees the count. The event follows last, so a woken thread finds the result
    // ready.
    __atomic_store_n(&overlapped->Internal, status, __ATOMIC_RELEASE);
    if (event) set_event(*event);
}

}  // namespace win32_detail

using namespace win32_detail;

namespace win32_diagnostics {
std::size_t open_handles() { return handle_count(); }
}  // namespace win32_diagnostics

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD error) { last_error = error; }

BOOL SetEvent(HANDLE handle) {
    // The typed lookup refuses handles of other kinds: a thread handle gives ERROR_INVALID_HANDLE.
    std::shared_ptr<Event> event = find<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    set_event(*event);
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    std::shared_ptr<Event> event = find<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    reset_event(*event);
    return TRUE;
}

// Checks the objects under sync_mutex() and sleeps on a condition variable of its own until one of
// them is signalled. Handles are resolved before that mutex is taken, so the table's mutex and
// sync_mutex() are not nested here.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Held for the whole wait: a handle closed meanwhile keeps its object alive.
    std::shared_ptr<Waitable> objects[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = find<Waitable>(handles[i]);
        if (!objects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    using clock = std::chrono::steady_clock;
    // Fixed once at the start, so wake-ups that do not satisfy the wait cannot lengthen it.
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(milliseconds);

    Waiter waiter;
    bool registered = false;
    std::unique_lock<std::mutex> lock(sync_mutex());
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (!wait_all) {
            // The lowest index wins: with objects 1 and 2 both signalled, the result is
            // WAIT_OBJECT_0 + 1 and object 2 keeps its signal.
            DWORD i = 0;
            while (i < count && !objects[i]->signalled) ++i;
            if (i < count) {
                // Only the object that is reported is consumed.
                if (!objects[i]->manual_reset) objects[i]->signalled = false;
                result = WAIT_OBJECT_0 + i;
                break;
            }
        } else {
            // Nothing is consumed until all are signalled at the same moment, so an unfinished
            // wait takes no signal away from other threads.
            bool all = std::all_of(objects, objects + count, [](const auto& o) { return o->signalled; });
            if (all) {
                for (DWORD i = 0; i < count; ++i)
                    if (!objects[i]->manual_reset) objects[i]->signalled = false;
                result = WAIT_OBJECT_0;
                break;
            }
        }
        // A zero time-out ends here after one check, without having registered the waiter.
        if (milliseconds == 0) break;
        if (!registered) {
            // Registering under the mutex that guards the signals means none can slip in between
            // the check above and the sleep below.
            for (DWORD i = 0; i < count; ++i) objects[i]->waiters.push_back(&waiter);
            registered = true;
        }
        if (milliseconds == INFINITE) {
            waiter.cv.wait(lock);
        } else if (waiter.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
            milliseconds = 0;  // one last look, then time out
        }
    }
    // The waiter lives on this stack frame, so its pointers must be gone before returning. A
    // handle passed twice registered it twice, and the loop removes one entry per pass.
    if (registered) {
        for (DWORD i = 0; i < count; ++i) {
            auto& w = objects[i]->waiters;
            auto it = std::find(w.begin(), w.end(), &waiter);
            if (it != w.end()) w.erase(it);
        }
    }
    return result;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<Object> object = take_handle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Runs after the table's mutex is released, so on_close may take other locks. The local
    // reference keeps the object alive until it returns.
    object->on_close();
    return TRUE;
}

// Reads the result from the record alone and ignores the handle. While the status is pending it
// returns ERROR_IO_INCOMPLETE, or with `wait` set sleeps on the record's event and reads the
// status again.
BOOL GetOverlappedResult(HANDLE, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONG_PTR status = __atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE);
    while (status == STATUS_PENDING) {
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        if (WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        status = __atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE);
    }
    // The count is stored for failed operations too, for example 0 for an aborted one.
    if (transferred) *transferred = static_cast<DWORD>(__atomic_load_n(&overlapped->InternalHigh, __ATOMIC_RELAXED));
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return FALSE;
    }
    return TRUE;
}
