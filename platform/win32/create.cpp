// Event creation and thread start of the real layer; the fake has its own,
// which can be told to fail.
#include "platform/win32/detail.h"

#include <cerrno>

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
    if (name) {  // named events are not provided
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return win32_detail::create_event(manual_reset != FALSE, initial_state != FALSE);
}

std::uintptr_t _beginthreadex(void*, unsigned stack_size, unsigned(WINAPI* start)(void*), void* argument,
                              unsigned init_flags, unsigned* thread_id) {
    return win32_detail::begin_thread(stack_size, start, argument, init_flags, thread_id);
}
