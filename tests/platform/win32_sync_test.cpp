// Events, waits, threads and the last error of the POSIX Win32 layer.
#include "platform/win32/diagnostics.h"
#include "platform/win32/win32.h"
#include "tests/support/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

// Pins down which handle a wait returns, what it consumes and how it fails, for events and for
// threads. A wait of 0 ms is a poll, so tests set some events and read the state from successive
// polls; a poll that succeeds on an automatic event also clears it, which makes the order of the
// calls part of the check. Where a second thread waits on an event, the test sets it only after
// that thread is seen asleep. Events closes whatever its slots hold at the end, so a slot may be
// given another handle.
struct Events {
    explicit Events(std::size_t n, BOOL manual = FALSE) {
        for (std::size_t i = 0; i < n; ++i) handles.push_back(CreateEventA(nullptr, manual, FALSE, nullptr));
    }
    ~Events() {
        for (HANDLE h : handles) CloseHandle(h);
    }
    // Waits for any one of the events; the result less WAIT_OBJECT_0 is the index of the slot
    // served.
    DWORD wait(DWORD ms = 0) {
        return WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, ms);
    }
    std::vector<HANDLE> handles;
};

TEST(Win32Event, ResetRulesOfAutomaticAndManualEvents) {
    // An automatic event hands its signal to one wait, a manual one keeps it until ResetEvent. For
    // automatic and initially set, the first wait takes the signal, the second times out, SetEvent
    // gives one more, and the last wait times out again.
    const struct {
        BOOL manual, initial;
        DWORD first, second;  // two waits after creation
        DWORD after_set;      // a wait after SetEvent, then one more
        DWORD after_that;
    } cases[] = {
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "manual " << c.manual << " initial " << c.initial);
        HANDLE e = CreateEventA(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.first);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.second);
        ASSERT_TRUE(SetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), c.after_set);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.after_that);
        // For an automatic event the signal is already gone here; the reset must succeed all the
        // same.
        ASSERT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(e));
    }
}

TEST(Win32Wait, ServesTheLowestSignalledSlotAndConsumesOnlyThat) {
    Events ev(7);
    // The order of setting differs from the slot order, so serving the oldest signal first would
    // fail: the slots must come out as 2, 4, 5.
    for (int slot : {5, 2, 4}) SetEvent(ev.handles[slot]);
    EXPECT_EQ(ev.wait(), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(ev.wait(), WAIT_OBJECT_0 + 4);
    EXPECT_EQ(ev.wait(), WAIT_OBJECT_0 + 5);
    EXPECT_EQ(ev.wait(), WAIT_TIMEOUT);
}

TEST(Win32Wait, AManualEventKeepsWinningUntilReset) {
    Events ev(4);
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The slot's own event is closed before it is replaced. The manual event then belongs to ev,
    // whose destructor closes it.
    CloseHandle(ev.handles[1]);
    ev.handles[1] = manual;
    SetEvent(ev.handles[3]);
    SetEvent(manual);
    EXPECT_EQ(ev.wait(), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(ev.wait(), WAIT_OBJECT_0 + 1);
    ResetEvent(manual);
    EXPECT_EQ(ev.wait(), WAIT_OBJECT_0 + 3);  // untouched all along
    EXPECT_EQ(ev.wait(), WAIT_TIMEOUT);
}

TEST(Win32Wait, WaitingForAllTakesNothingUntilAllAreSet) {
    Events ev(3);
    HANDLE list[3] = {ev.handles[0], ev.handles[1], ev.handles[2]};
    SetEvent(list[0]);
    SetEvent(list[2]);
    // Slot 1 is not set, so the wait for all times out and must leave the signals of slots 0 and 2
    // in place.
    EXPECT_EQ(WaitForMultipleObjects(3, list, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(ev.wait(), WAIT_OBJECT_0 + 0);  // still set: nothing was taken
    // The poll above took slot 0, so it is set again. Slot 2 still has its first signal, and with
    // slot 1 all three are now set.
    SetEvent(list[0]);
    SetEvent(list[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, list, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ev.wait(), WAIT_TIMEOUT);  // all taken at once
}

TEST(Win32Wait, TakesUpTo64Objects) {
    Events ev(64);
    SetEvent(ev.handles[63]);
    EXPECT_EQ(ev.wait(), WAIT_OBJECT_0 + 63);

    HANDLE more[65];
    for (int i = 0; i < 64; ++i) more[i] = ev.handles[i];
    // The extra entry repeats a live handle, so no handle in the list is invalid and it is the
    // count of 65 that is refused.
    more[64] = ev.handles[0];
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(65, more, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // An empty list is an error too, not a timeout.
    EXPECT_EQ(WaitForMultipleObjects(0, more, FALSE, 0), WAIT_FAILED);
}

TEST(Win32Wait, FailsOnHandlesThatAreNoWaitableObject) {
    // Both events are created set. The good one stands first in the list, so a wait that served
    // slots before checking every handle would take its signal and return success.
    HANDLE closed = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    CloseHandle(closed);
    HANDLE good = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, closed}) {
        HANDLE list[2] = {good, bad};
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(2, list, FALSE, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetEvent(bad));
        EXPECT_FALSE(CloseHandle(bad));
    }
    EXPECT_EQ(WaitForSingleObject(good, 0), WAIT_OBJECT_0);  // a failed wait consumed nothing
    CloseHandle(good);
}

TEST(Win32Wait, TimesOutAfterTheGivenTime) {
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
    // Only the lower bound is checked, since a busy machine may wake the thread later. The steady
    // clock is not moved by changes of the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    CloseHandle(e);
}

TEST(Win32Wait, ASetFromAnotherThreadWakesTheWaiter) {
    Events ev(3);
    std::atomic<DWORD> result{WAIT_FAILED};
    // Hands the waiter's thread id to this thread, which needs it to see when the waiter has gone
    // to sleep.
    std::promise<pid_t> id;
    std::thread waiter([&] {
        id.set_value(wbtest::threadId());
        result = ev.wait(INFINITE);
    });
    // Set only once the waiter blocks, so the set is what wakes it.
    EXPECT_TRUE(wbtest::waitUntilAsleep(id.get_future().get()));
    SetEvent(ev.handles[1]);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    EXPECT_EQ(ev.wait(), WAIT_TIMEOUT);  // consumed by the waiter
}

TEST(Win32Wait, OneSetWakesOneOfTwoWaitersOnAnAutomaticEvent) {
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::promise<pid_t> idA, idB;
    auto wait = [&](std::promise<pid_t>& id) {
        id.set_value(wbtest::threadId());
        // The 300 ms are the time in which the second waiter must not wake.
        if (WaitForSingleObject(e, 300) == WAIT_OBJECT_0) ++woken;
    };
    // A thread copies its arguments and a promise cannot be copied, hence the references. Both
    // promises outlive the threads, which are joined below.
    std::thread a(wait, std::ref(idA)), b(wait, std::ref(idB));
    // Both wait before the one set.
    EXPECT_TRUE(wbtest::waitUntilAsleep(idA.get_future().get()));
    EXPECT_TRUE(wbtest::waitUntilAsleep(idB.get_future().get()));
    SetEvent(e);
    a.join();
    b.join();
    // One waiter takes the signal and the other runs into its 300 ms timeout. A count of 2 would
    // mean the event was not cleared, 0 that the set was lost.
    EXPECT_EQ(woken, 1);
    CloseHandle(e);
}

// The limit of 5 seconds lets the thread end even if the event is never set. The return value
// tells the two cases apart.
unsigned WINAPI wait_then_return(void* argument) {
    HANDLE go = static_cast<HANDLE>(argument);
    return WaitForSingleObject(go, 5000) == WAIT_OBJECT_0 ? 7 : 9;
}

TEST(Win32Thread, ItsHandleIsSignalledWhenTheThreadEnds) {
    std::size_t before = win32_diagnostics::open_handles();
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    unsigned id = 0;
    // _beginthreadex returns the handle as an integer, with 0 for failure, hence the cast and the
    // null check.
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, wait_then_return, go, 0, &id));
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // The thread is still blocked on go, so its handle must not be signalled yet.
    EXPECT_EQ(WaitForSingleObject(thread, 30), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(CloseHandle(thread));
    // The second close must fail, so a handle value is not valid again right after its object has
    // gone.
    EXPECT_FALSE(CloseHandle(thread));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Closed only after the thread has ended, since the thread waits on it.
    CloseHandle(go);
    EXPECT_EQ(win32_diagnostics::open_handles(), before);
}

TEST(Win32Thread, ASuspendedStartIsRefused) {
    // Already set, so that a thread started by mistake would end at once.
    HANDLE go = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(_beginthreadex(nullptr, 0, wait_then_return, go, 4 /* suspended */, nullptr), 0u);
    CloseHandle(go);
}

TEST(Win32LastError, IsKeptPerThread) {
    SetLastError(1234);
    DWORD seen_there = 0;
    std::thread other([&] {
        seen_there = GetLastError();
        SetLastError(ERROR_GEN_FAILURE);
    });
    other.join();
    // A new thread starts with no error, whatever its creator had set, and the error it sets
    // itself must not appear in this thread.
    EXPECT_EQ(seen_there, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(Win32Event, NamedEventsAreNotProvided) {
    SetLastError(0);
    // A name is refused outright and not ignored, since a caller that passes one expects to share
    // the event.
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

}  // namespace
