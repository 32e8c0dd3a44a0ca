// Tcomm_port against the scripted fake: event order, reception pacing, block
// hand-over, modem lines, open results, settings passed and priorities.
#include "platform/win32/diagnostics.h"
#include "platform/win32/fake.h"
#include "recorder.h"
#include "serial/comm_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace {

using Events = std::vector<std::uint32_t>;

// Finds the nth recorded call of that name, counting from 1. The counter goes down only on a
// matching name, because && stops at the first false operand. A result of 0 means there were fewer
// than nth such calls, and the tests use it to show that a call was not made.
std::uint64_t stamp_of(const std::string& call, int nth = 1) {
    for (const auto& c : win32_fake::calls())
        if (c.name == call && --nth == 0) return c.stamp;
    return 0;
}

// Names of the fake's calls and the port's events after `since`, in order.
std::vector<std::string> trace_since(std::uint64_t since, Recorder& rec) {
    // Calls and events can be merged because the recorder is built with the fake's own stamp
    // function, so both lists are numbered by one clock. Sorting the pairs puts them in stamp
    // order. Events appear by number, as in "event 3".
    std::vector<std::pair<std::uint64_t, std::string>> all;
    for (const auto& c : win32_fake::calls())
        if (c.stamp > since) all.push_back({c.stamp, c.name});
    for (const auto& e : rec.entries())
        if (e.stamp > since) all.push_back({e.stamp, "event " + std::to_string(e.event)});
    std::sort(all.begin(), all.end());
    std::vector<std::string> names;
    for (auto& a : all) names.push_back(a.second);
    return names;
}

class FakePortTest : public ::testing::Test {
protected:
    // The members, port included, are constructed before SetUp runs. A test that has to script the
    // fake ahead of the port's construction therefore cannot use this fixture's port and makes its
    // own.
    void SetUp() override { win32_fake::reset(); }

    // Attaches the recorder before opening, so that the very first event, raised by the new
    // thread, is already caught. Tests that reopen the port call open_port directly, since the
    // recorder is still attached.
    std::int32_t open(bool modem = false, Recorder::Action action = nullptr) {
        rec.attach(port, std::move(action));
        return port.open_port("COM4", 9600, parity_none, 8, modem);
    }
    // Gives false both when there is no thread handle and when the thread is still running after
    // ms milliseconds. It only waits; the handle stays with the port, for close_port to deal with.
    bool thread_ended(int ms = 5000) {
        return port.thread_handle && WaitForSingleObject(port.thread_handle, ms) == WAIT_OBJECT_0;
    }

    Recorder rec{&win32_fake::stamp};  // outlives the port and its thread
    Tcomm_port port;
};

TEST_F(FakePortTest, LifeStartsWithOpenedAndEndsWithClosedAfterThePortIsClosed) {
    ASSERT_EQ(open(true), 0);
    // Both operations have to be pending before the close, or the stop could be served before the
    // thread had started them and ReadFile would have no stamp to compare.
    ASSERT_TRUE(win32_fake::wait_read());
    ASSERT_TRUE(win32_fake::wait_line_wait());
    port.close_port();

    EXPECT_EQ(rec.events(), (Events{port_opened, port_closed}));
    auto entries = rec.entries();
    ASSERT_EQ(entries.size(), 2u);
    // The first entry is port_opened, so the handler hears of the opening before the thread asks
    // for any data.
    EXPECT_LT(entries[0].stamp, stamp_of("ReadFile"));
    EXPECT_LT(stamp_of("CloseHandle(port)"), entries[1].stamp);
    EXPECT_EQ(port.thread_handle, nullptr);
    EXPECT_EQ(port.port_handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(win32_fake::open_ports(), 0);
}

// One way for an operation to fail. before_open scripts the fake for failures at the start of an
// operation; after_open brings the running port to the point of failure. Either may be empty and
// is then skipped.
struct IoFailure {
    const char* name;
    bool modem;
    std::function<void(Tcomm_port&)> before_open;
    std::function<void(Tcomm_port&)> after_open;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of a dump of
// the struct's bytes.
void PrintTo(const IoFailure& c, std::ostream* os) { *os << c.name; }

class IoFailureTest : public FakePortTest, public ::testing::WithParamInterface<IoFailure> {};

// Nothing here calls close_port until the very end: the thread has to notice the failure, close
// the port, raise port_closed and finish by itself.
TEST_P(IoFailureTest, EndsTheThreadWithThePortClosedAndClosedRaisedLast) {
    const IoFailure& f = GetParam();
    if (f.before_open) f.before_open(port);
    ASSERT_EQ(open(f.modem), 0);
    if (f.after_open) f.after_open(port);

    ASSERT_TRUE(rec.wait_for(port_closed));
    // Once the thread has ended no further event can arrive, so the list copied below is final and
    // its last entry really is the last.
    ASSERT_TRUE(thread_ended());
    Events events = rec.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), port_opened);
    EXPECT_EQ(events.back(), port_closed);
    EXPECT_EQ(rec.count(port_closed), 1u);
    EXPECT_LT(stamp_of("CloseHandle(port)"), rec.entries().back().stamp);
    EXPECT_EQ(win32_fake::open_ports(), 0);

    // With no thread left, one more block is taken and never written.
    port.send_block("A", 1);
    port.send_block("B", 1);
    EXPECT_TRUE(port.write_busy);
    // 'A' shows two things: "B" was dropped because the buffer was taken, and in the two write
    // cases the failed block "x" no longer held the buffer when "A" was offered.
    EXPECT_EQ(port.out_buffer[0], 'A');
    port.close_port();
    EXPECT_EQ(port.thread_handle, nullptr);
}

// Reads and line waits begin as soon as the thread runs, so a failure at their start has to be
// scripted before the open. A write begins only with a block, which is why WriteStart also sends
// one. The completion cases first wait until the operation is pending and then fail it.
INSTANTIATE_TEST_SUITE_P(
    Failures, IoFailureTest,
    ::testing::Values(
        IoFailure{"ReadStart", false, [](Tcomm_port&) { win32_fake::fail_read_start(ERROR_GEN_FAILURE); }, nullptr},
        IoFailure{"ReadCompletion", false, nullptr,
                  [](Tcomm_port&) {
                      // A failing ASSERT leaves only this lambda, not the test that called it; the
                      // test then goes on to its own waits.
                      ASSERT_TRUE(win32_fake::wait_read());
                      win32_fake::fail_read(ERROR_GEN_FAILURE);
                  }},
        IoFailure{"WriteStart", false, [](Tcomm_port&) { win32_fake::fail_write_start(ERROR_BROKEN_PIPE); },
                  [](Tcomm_port& p) { p.send_block("x", 1); }},
        IoFailure{"WriteCompletion", false, nullptr,
                  [](Tcomm_port& p) {
                      p.send_block("x", 1);
                      ASSERT_TRUE(win32_fake::wait_write());
                      win32_fake::fail_write(ERROR_OPERATION_ABORTED);
                  }},
        IoFailure{"LineWaitStart", true, [](Tcomm_port&) { win32_fake::fail_line_wait_start(ERROR_INVALID_PARAMETER); },
                  nullptr},
        IoFailure{"LineWaitCompletion", true, nullptr,
                  [](Tcomm_port&) {
                      ASSERT_TRUE(win32_fake::wait_line_wait());
                      win32_fake::fail_line_wait(ERROR_GEN_FAILURE);
                  }}),
    [](const ::testing::TestParamInfo<IoFailure>& info) { return std::string(info.param.name); });

// Follows three bytes through the full cycle: a read is started, completed, reported and held, and
// the next one starts only after release_receive_buffer. The write in the middle of each round
// gives the thread a reason to go through its loop while the buffer is still held.
TEST_F(FakePortTest, EachByteIsItsOwnEventAndNoReadStartsBeforeRelease) {
    ASSERT_EQ(open(), 0);
    for (char c : std::string("abc")) {
        DWORD requested = 0;
        ASSERT_TRUE(win32_fake::wait_read(&requested));
        EXPECT_EQ(requested, 1u);
        int reads = win32_fake::reads_started();
        // The counts are taken before the completion, so each wait below asks for one event more
        // than there were and cannot be satisfied by an event from an earlier round.
        std::size_t received = rec.count(bytes_received), sent = rec.count(block_sent);
        ASSERT_TRUE(win32_fake::complete_read(std::string(1, c)));
        ASSERT_TRUE(rec.wait_for(bytes_received, received + 1));

        // A round through the loop (the write) starts no read while the buffer is held.
        port.send_block("w", 1);
        ASSERT_TRUE(win32_fake::wait_write());
        // The write has been started by now, so the loop has run since the byte came in. An
        // unchanged number of reads shows that the held buffer kept a new one from starting.
        EXPECT_EQ(win32_fake::reads_started(), reads);
        EXPECT_FALSE(win32_fake::read_pending());
        ASSERT_TRUE(win32_fake::complete_write());
        ASSERT_TRUE(rec.wait_for(block_sent, sent + 1));
        EXPECT_EQ(port.received_length(), 1);
        EXPECT_EQ(port.receive_buffer()[0], static_cast<unsigned char>(c));
        port.release_receive_buffer();
    }
    ASSERT_TRUE(win32_fake::wait_read());
    std::string got;
    // Joins the bytes recorded with each event, which shows that none was lost, doubled or
    // reordered across the three rounds.
    for (const auto& e : rec.entries())
        if (e.event == bytes_received) got += e.bytes;
    EXPECT_EQ(got, "abc");
}

// An empty completion gives the handler nothing to release, so the thread has to start the next
// read itself. Nobody calls release_receive_buffer here, yet the number of reads reaches two.
TEST_F(FakePortTest, AReadOfNoBytesRaisesNothingAndStartsTheNextRead) {
    ASSERT_EQ(open(), 0);
    ASSERT_TRUE(win32_fake::wait_read());
    ASSERT_TRUE(win32_fake::complete_read(""));
    ASSERT_TRUE(win32_fake::wait_read());
    EXPECT_EQ(win32_fake::reads_started(), 2);
    EXPECT_EQ(rec.count(bytes_received), 0u);
}

// The buffer stays held until release_receive_buffer is called, which is normally the handler's
// task. With no handler and no call from the test, the first byte blocks further reads, while
// writes still go out.
TEST_F(FakePortTest, WithNoHandlerOnlyOneReadEverCompletes) {
    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    ASSERT_TRUE(win32_fake::wait_read());
    ASSERT_TRUE(win32_fake::complete_read("a"));
    port.send_block("w", 1);  // the loop goes round once more
    ASSERT_TRUE(win32_fake::wait_write());
    EXPECT_EQ(win32_fake::reads_started(), 1);
}

TEST_F(FakePortTest, TheHandlerCanBeTakenAwayWhileTheThreadRuns) {
    ASSERT_EQ(open(), 0);
    ASSERT_TRUE(win32_fake::wait_read());
    // The read is pending at this point, so its completion comes after the handler is gone.
    // Neither that byte nor the closing is recorded, and port_opened remains the only event.
    port.set_event_handler(nullptr);
    ASSERT_TRUE(win32_fake::complete_read("a"));
    port.close_port();
    EXPECT_EQ(rec.events(), (Events{port_opened}));
}

// Out-of-range sizes are moved to the nearest limit and not refused: 1000 and 257 become 256,
// while 0 and -5 become 1. Each case gets a fresh port, so no stored size carries over from the
// case before.
TEST(ReceiveSize, IsKeptBetweenOneAnd256) {
    const struct {
        std::int32_t asked, stored;
    } cases[] = {{1000, 256}, {257, 256}, {256, 256}, {17, 17}, {1, 1}, {0, 1}, {-5, 1}};
    for (const auto& c : cases) {
        Tcomm_port port;
        port.set_receive_size(c.asked);
        EXPECT_EQ(port.in_request, c.stored) << "asked " << c.asked;
    }
}

TEST_F(FakePortTest, ReceiveSizeTakesEffectAtTheNextRead) {
    ASSERT_EQ(open(false,
                   [](Tcomm_port& p, std::uint32_t e) {
                       // Releasing from inside the handler lets the thread go straight on to the
                       // next read without help from the test.
                       if (e == bytes_received) p.release_receive_buffer();
                   }),
              0);
    DWORD requested = 0;
    ASSERT_TRUE(win32_fake::wait_read(&requested));
    EXPECT_EQ(requested, 1u);
    // The one-byte read is already pending, so the new size cannot change it. Only the read after
    // it asks for the larger amount, and 1000 has been limited to 256 by then.
    port.set_receive_size(1000);
    ASSERT_TRUE(win32_fake::complete_read("a"));
    ASSERT_TRUE(rec.wait_for(bytes_received));
    ASSERT_TRUE(win32_fake::wait_read(&requested));
    EXPECT_EQ(requested, 256u);
}

// The refused blocks are one byte over the limit of 255, of negative length, and null with a
// length of 3. They must leave the buffer free, which is why "ok" is accepted straight afterwards
// and is the only write.
TEST_F(FakePortTest, RefusedBlocksAreNeverWritten) {
    ASSERT_EQ(open(), 0);
    const std::string big(256, 'b');
    port.send_block(big.data(), 256);
    port.send_block("neg", -1);
    port.send_block(nullptr, 3);
    EXPECT_FALSE(port.write_busy);
    port.send_block("ok", 2);
    std::string written;
    ASSERT_TRUE(win32_fake::wait_write(&written));
    EXPECT_EQ(written, "ok");
    EXPECT_EQ(win32_fake::writes_started(), 1);
}

// There is room for one block and no queue behind it. "second" is lost, not postponed, so a caller
// has to wait for block_sent before it offers the next block.
TEST_F(FakePortTest, ABlockOfferedWhileOneIsWrittenIsDropped) {
    ASSERT_EQ(open(), 0);
    port.send_block("first", 5);
    ASSERT_TRUE(win32_fake::wait_write());
    port.send_block("second", 6);
    EXPECT_EQ(std::memcmp(port.out_buffer, "first", 5), 0);
    ASSERT_TRUE(win32_fake::complete_write());
    // The buffer has to be free by the time this event is seen; otherwise "third" would be dropped
    // just as "second" was.
    ASSERT_TRUE(rec.wait_for(block_sent));
    port.send_block("third", 5);
    std::string written;
    ASSERT_TRUE(win32_fake::wait_write(&written));
    EXPECT_EQ(written, "third");
    EXPECT_EQ(win32_fake::writes_started(), 2);
}

TEST_F(FakePortTest, BlocksAtTheLengthLimitsAreTaken) {
    ASSERT_EQ(open(), 0);
    std::string block(255, '\0');
    // The block runs through the values 0 to 254. Its first byte is zero, so a copy that stopped
    // at a terminator would arrive empty.
    for (int i = 0; i < 255; ++i) block[i] = static_cast<char>(i);
    port.send_block(block.data(), 255);
    std::string written;
    ASSERT_TRUE(win32_fake::wait_write(&written));
    EXPECT_EQ(written, block);
    ASSERT_TRUE(win32_fake::complete_write());
    ASSERT_TRUE(rec.wait_for(block_sent));

    // A length of zero is a valid block: it starts a write of no bytes and ends in a block_sent of
    // its own, unlike an empty read, which raises nothing.
    port.send_block("", 0);
    ASSERT_TRUE(win32_fake::wait_write(&written));
    EXPECT_EQ(written, "");
    ASSERT_TRUE(win32_fake::complete_write());
    EXPECT_TRUE(rec.wait_for(block_sent, 2));
}

TEST_F(FakePortTest, ABlockTakenBeforeAnyThreadIsWrittenByTheNextThread) {
    // The buffer belongs to the port object and not to a thread, so "early" is kept until one is
    // started. It also makes the port busy, and "late" is dropped.
    port.send_block("early", 5);
    port.send_block("late", 4);
    ASSERT_EQ(open(), 0);
    std::string written;
    ASSERT_TRUE(win32_fake::wait_write(&written));
    EXPECT_EQ(written, "early");
    // Until that write completes, nothing may replace the block under it.
    port.send_block("more", 4);
    EXPECT_TRUE(port.write_busy);
    EXPECT_EQ(std::memcmp(port.out_buffer, "early", 5), 0);
    ASSERT_TRUE(win32_fake::complete_write());
    ASSERT_TRUE(rec.wait_for(block_sent));
    port.send_block("more", 4);
    ASSERT_TRUE(win32_fake::wait_write(&written));
    EXPECT_EQ(written, "more");
    EXPECT_EQ(win32_fake::writes_started(), 2);
}

// Closing aborts the pending operations, which sets their completion signals;
// the next thread must not take them for completions of its own.
TEST_F(FakePortTest, AReopenedPortWritesTheNextBlockWholeAfterAWriteWasCutOff) {
    ASSERT_EQ(open(), 0);
    port.send_block("B", 1);
    ASSERT_TRUE(win32_fake::wait_write());  // and left pending
    port.close_port();
    // The cut-off write is not reported as sent; its block is simply gone, and the sender learns
    // of it only through port_closed.
    ASSERT_EQ(rec.events(), (Events{port_opened, port_closed}));
    port.send_block("C", 1);  // the cut-off write no longer holds the buffer
    ASSERT_TRUE(port.write_busy);

    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    std::string written;
    ASSERT_TRUE(win32_fake::wait_write(&written));
    EXPECT_EQ(written, "C");
    // C is being written: nothing reports it sent, nothing may replace it.
    EXPECT_EQ(rec.count(block_sent), 0u);
    port.send_block("D", 1);
    EXPECT_TRUE(port.write_busy);
    EXPECT_EQ(port.out_buffer[0], 'C');
    ASSERT_TRUE(win32_fake::complete_write());
    ASSERT_TRUE(rec.wait_for(block_sent));
    port.send_block("E", 1);
    ASSERT_TRUE(win32_fake::wait_write(&written));
    EXPECT_EQ(written, "E");
    // The three writes are "B", "C" and "E". "D" was offered while "C" was going out and did not
    // reach the device.
    EXPECT_EQ(win32_fake::writes_started(), 3);
    EXPECT_EQ(rec.count(port_closed), 1u);  // the second thread runs on
    port.close_port();
    EXPECT_EQ(rec.events(), (Events{port_opened, port_closed, port_opened, block_sent, port_closed}));
}

TEST_F(FakePortTest, AReopenedPortReportsNoLineChangeFromALineWaitCutOff) {
    // With the carrier shown as on, a stale completion taken by the second thread could appear as
    // a second carrier_up in the list checked at the end.
    win32_fake::set_modem_status(MS_RLSD_ON);
    ASSERT_EQ(open(true), 0);
    ASSERT_TRUE(win32_fake::wait_line_wait());
    ASSERT_TRUE(win32_fake::complete_line_wait(EV_RLSD));  // a real one, then the next wait
    ASSERT_TRUE(rec.wait_for(carrier_up));
    ASSERT_TRUE(win32_fake::wait_line_wait());
    port.close_port();

    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, true), 0);
    ASSERT_TRUE(win32_fake::wait_line_wait());
    // Waiting for both operations shows that the second thread has passed its start-up and is
    // serving requests, so a leftover completion would have had its chance to show.
    ASSERT_TRUE(win32_fake::wait_read());
    port.close_port();
    EXPECT_EQ(rec.events(), (Events{port_opened, carrier_up, port_closed, port_opened, port_closed}));
    // Two line waits belong to the first thread, one before and one after the carrier change, and
    // one to the second. Each thread started a single read.
    EXPECT_EQ(win32_fake::line_waits_started(), 3);
    EXPECT_EQ(win32_fake::reads_started(), 2);
}

TEST_F(FakePortTest, ClosePortWithNoThreadLeavesTheStopForTheNextThread) {
    // The stop request is raised even though no thread is there to take it, and it stays set. The
    // thread started next finds it and ends at once, though the open itself still returns 0.
    port.close_port();
    EXPECT_EQ(port.thread_handle, nullptr);
    ASSERT_EQ(open(true), 0);
    ASSERT_TRUE(rec.wait_for(port_closed));
    EXPECT_EQ(rec.events(), (Events{port_opened, port_closed}));
    // The stop outranks the read and line requests raised at the start.
    EXPECT_EQ(win32_fake::reads_started(), 0);
    EXPECT_EQ(win32_fake::line_waits_started(), 0);
    EXPECT_TRUE(thread_ended());
    EXPECT_EQ(win32_fake::open_ports(), 0);
}

// One completed line wait: events is the mask the wait reports, and status is what the modem
// status call then shows. expected lists only what comes between port_opened and port_closed.
struct LineCase {
    const char* name;
    DWORD events;
    DWORD status;
    bool status_fails;
    Events expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ModemLineTest : public FakePortTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ModemLineTest, RaisesTheLineEventsAndWatchesAgain) {
    const LineCase& c = GetParam();
    win32_fake::set_modem_status(c.status);
    win32_fake::fail_modem_status(c.status_fails);
    ASSERT_EQ(open(true), 0);
    ASSERT_TRUE(win32_fake::wait_line_wait());
    ASSERT_TRUE(win32_fake::complete_line_wait(c.events));
    // The second wait starts after the first completion has been handled, so from here on the line
    // events of this case have been raised and can be checked.
    ASSERT_TRUE(win32_fake::wait_line_wait());
    EXPECT_EQ(win32_fake::line_waits_started(), 2);
    // A second status call would have a stamp, so zero shows that the status was read no more than
    // once for this completion.
    EXPECT_EQ(stamp_of("GetCommModemStatus", 2), 0u);
    port.close_port();
    Events events = rec.events();
    ASSERT_GE(events.size(), 2u);
    // Cuts off the first and the last event, port_opened and port_closed. The size check above
    // keeps the two iterators from crossing.
    EXPECT_EQ(Events(events.begin() + 1, events.end() - 1), c.expected);
}

// A ring needs both the reported event and the indicator being on. For the carrier the event says
// that it changed and the status says which way: EV_RLSD with only MS_RING_ON in the status gives
// carrier_down. A bit in the status without its event raises nothing, and an unreadable status
// raises nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Lines, ModemLineTest,
    ::testing::Values(
        LineCase{"RingAndCarrierOn", EV_RING | EV_RLSD, MS_RING_ON | MS_RLSD_ON, false, {ring_seen, carrier_up}},
        LineCase{"RingAndCarrierOff", EV_RING | EV_RLSD, MS_RING_ON, false, {ring_seen, carrier_down}},
        LineCase{"RingReportedButIndicatorOff", EV_RING | EV_RLSD, MS_RLSD_ON, false, {carrier_up}},
        LineCase{"CarrierOnly", EV_RLSD, MS_RING_ON | MS_RLSD_ON, false, {carrier_up}},
        LineCase{"RingOnly", EV_RING, MS_RING_ON, false, {ring_seen}},
        LineCase{"NothingReported", 0, MS_RING_ON | MS_RLSD_ON, false, {}},
        LineCase{"StatusUnreadable", EV_RING | EV_RLSD, MS_RING_ON | MS_RLSD_ON, true, {}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(FakePortTest, WithoutModemEventsNoLineIsWatched) {
    ASSERT_EQ(open(false), 0);
    port.send_block("w", 1);  // the start-up requests have been served by then
    ASSERT_TRUE(win32_fake::wait_write());
    EXPECT_EQ(win32_fake::line_waits_started(), 0);
    // The mask is still set when modem events are off, but to zero, so the device is asked to
    // report no line events.
    EXPECT_EQ(win32_fake::last_mask(), 0u);
}

// One attempt to open and the code it must give. opens_device tells whether the device's opening
// is attempted, not whether it succeeds, so it is true for CreateFileFails as well.
struct OpenCase {
    const char* name;
    const char* port_name;
    std::function<void()> script;            // before the port is made
    std::function<void(Tcomm_port&)> spoil;  // after
    std::int32_t expected;
    bool opens_device;
    bool by_path = false;  // open_device with port_name as the path
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenResultTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenResultTest, GivesItsCodeAndLeavesNothingOpenOnFailure) {
    const OpenCase& c = GetParam();
    win32_fake::reset();
    if (c.script) c.script();
    // Declared outside the block below, so it outlives the port and its thread, and the check
    // after the block sees the state the destructor leaves.
    Recorder rec(&win32_fake::stamp);
    {
        Tcomm_port port;
        rec.attach(port);
        if (c.spoil) c.spoil(port);
        const std::int32_t result = c.by_path ? port.open_device(c.port_name, 9600, parity_none, 8, true)
                                              : port.open_port(c.port_name, 9600, parity_none, 8, true);
        EXPECT_EQ(result, c.expected);
        // A call that fails is recorded too, so a nonzero stamp means only that it was made. The
        // next check makes sure that opening by name and opening by path do not use each other's
        // call.
        EXPECT_EQ(stamp_of(c.by_path ? "open_comm_device" : "CreateFileA") != 0, c.opens_device);
        EXPECT_EQ(stamp_of(c.by_path ? "CreateFileA" : "open_comm_device"), 0u);
        // The name buffer has to stay terminated whatever was passed in, also for a null name, an
        // overlong name or a path.
        EXPECT_NE(std::memchr(port.port_name, '\0', sizeof port.port_name), nullptr);
        if (c.expected != 0) {
            EXPECT_EQ(port.thread_handle, nullptr);
            EXPECT_EQ(port.port_handle, INVALID_HANDLE_VALUE);
            EXPECT_EQ(win32_fake::open_ports(), 0);
            EXPECT_TRUE(rec.events().empty());
        } else {
            EXPECT_TRUE(rec.wait_for(port_opened));
        }
        if (stamp_of("SetCommMask")) {  // each set-up call is made even after a failure
            EXPECT_LT(stamp_of("SetCommMask"), stamp_of("SetCommTimeouts"));
            EXPECT_LT(stamp_of("SetCommTimeouts"), stamp_of("SetCommState"));
        }
    }
    // In the cases that succeed the port is still open when the block ends, so here the destructor
    // has closed it.
    EXPECT_EQ(win32_fake::open_ports(), 0);
}

// Puts an invalid handle in one signal slot to stand for a signal that could not be made. The real
// handle is closed first, since nothing would refer to it afterwards.
void spoil_slot(Tcomm_port& port) {
    CloseHandle(port.signals[Tcomm_port::write_request]);
    port.signals[Tcomm_port::write_request] = INVALID_HANDLE_VALUE;
}

// The codes are not added up; the highest one that applies is returned. Mask and timeouts failing
// together give 2, not 3, and all three set-up calls failing give 4. A bad signal slot gives 32
// even along with a null name, which alone gives 16. Names may have up to 9 characters; with 10
// the result is 8 and the device is not touched.
INSTANTIATE_TEST_SUITE_P(
    Codes, OpenResultTest,
    ::testing::Values(
        OpenCase{"Open", "COM4", nullptr, nullptr, 0, true},
        OpenCase{"NineCharacterName", "COM456789", nullptr, nullptr, 0, true},
        OpenCase{"MaskFails", "COM4", [] { win32_fake::fail_set_comm_mask(true); }, nullptr, 1, true},
        OpenCase{"TimeoutsFail", "COM4", [] { win32_fake::fail_set_comm_timeouts(true); }, nullptr, 2, true},
        OpenCase{"StateFails", "COM4", [] { win32_fake::fail_set_comm_state(true); }, nullptr, 4, true},
        OpenCase{"MaskAndTimeoutsFail", "COM4",
                 [] {
                     win32_fake::fail_set_comm_mask(true);
                     win32_fake::fail_set_comm_timeouts(true);
                 },
                 nullptr, 2, true},
        OpenCase{"MaskAndStateFail", "COM4",
                 [] {
                     win32_fake::fail_set_comm_mask(true);
                     win32_fake::fail_set_comm_state(true);
                 },
                 nullptr, 4, true},
        OpenCase{"AllThreeFail", "COM4",
                 [] {
                     win32_fake::fail_set_comm_mask(true);
                     win32_fake::fail_set_comm_timeouts(true);
                     win32_fake::fail_set_comm_state(true);
                 },
                 nullptr, 4, true},
        OpenCase{"CreateFileFails", "COM4", [] { win32_fake::fail_create_file(true); }, nullptr, 8, true},
        OpenCase{"TenCharacterName", "COM4567890", nullptr, nullptr, 8, false},
        OpenCase{"LongName", "COM4-and-much-more", nullptr, nullptr, 8, false},
        OpenCase{"NullName", nullptr, nullptr, nullptr, 16, false},
        OpenCase{"SlotInvalid", "COM4", nullptr, spoil_slot, 32, true},
        OpenCase{"SlotInvalidAndStateFails", "COM4", [] { win32_fake::fail_set_comm_state(true); }, spoil_slot, 32,
                 true},
        OpenCase{"SlotInvalidAndNullName", nullptr, nullptr, spoil_slot, 32, false},
        OpenCase{"SignalNotCreated", "COM4", [] { win32_fake::fail_create_event(5); }, nullptr, 32, true},
        OpenCase{"SignalNotCreatedAndOpenFails", "COM4",
                 [] {
                     win32_fake::fail_create_event(0);
                     win32_fake::fail_create_file(true);
                 },
                 nullptr, 32, true},
        OpenCase{"ThreadNotStarted", "COM4", [] { win32_fake::fail_thread_start(true); }, nullptr, 64, true},
        // By path: a path of any length, and the same codes.
        OpenCase{"PathOpen", "/dev/serial/by-id/usb-Arduino-if00", nullptr, nullptr, result_ok, true, true},
        OpenCase{"PathOpenFails", "/dev/ttyACM0", [] { win32_fake::fail_create_file(true); }, nullptr,
                 result_open_failed, true, true},
        OpenCase{"PathMaskFails", "/dev/ttyACM0", [] { win32_fake::fail_set_comm_mask(true); }, nullptr,
                 result_mask_failed, true, true},
        OpenCase{"PathStateFails", "/dev/ttyACM0", [] { win32_fake::fail_set_comm_state(true); }, nullptr,
                 result_state_failed, true, true},
        OpenCase{"NullPath", nullptr, nullptr, nullptr, result_no_name, false, true},
        OpenCase{"PathAndSlotInvalid", "/dev/ttyACM0", nullptr, spoil_slot, result_no_signal, true, true},
        OpenCase{"PathAndThreadNotStarted", "/dev/ttyACM0", [] { win32_fake::fail_thread_start(true); }, nullptr,
                 result_no_thread, true, true}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(OpenPortName, ALongNameReplacesThePreviousOneWithAnEmptyName) {
    win32_fake::reset();
    Tcomm_port port;
    ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
    EXPECT_STREQ(port.port_name, "COM4");
    port.close_port();
    // Clears the record of the first, successful open, so that the zero stamp checked below speaks
    // for the second attempt alone.
    win32_fake::reset();
    EXPECT_EQ(port.open_port("COM1234567", 9600, parity_none, 8, false), 8);
    // The old name must not survive the refusal, or the port would still claim to be "COM4".
    EXPECT_STREQ(port.port_name, "");
    EXPECT_EQ(stamp_of("CreateFileA"), 0u);
}

TEST(OpenPortSettings, PassesTheDeviceControlBlockAndNoTimeouts) {
    win32_fake::reset();
    Tcomm_port port;
    ASSERT_EQ(port.open_port("COM7", 19200, parity_even, 7, true), 0);
    port.close_port();

    win32_fake::OpenArgs args = win32_fake::last_open();
    EXPECT_EQ(args.name, "COM7");
    EXPECT_EQ(args.access, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(args.share, 0u);
    EXPECT_EQ(args.creation, OPEN_EXISTING);
    EXPECT_EQ(args.flags, FILE_FLAG_OVERLAPPED);
    EXPECT_FALSE(args.security);
    EXPECT_FALSE(args.template_file);
    EXPECT_EQ(win32_fake::last_mask(), EV_RING | EV_RLSD);
    // Repeats the check with the number itself: ring is 0x0100 and carrier 0x0020, together
    // 0x0120. This also holds the constants to their Win32 values.
    EXPECT_EQ(win32_fake::last_mask(), 0x0120u);

    // With all five values at zero Win32 applies no timeouts, so a read stays pending until data
    // arrives or it is aborted.
    COMMTIMEOUTS t = win32_fake::last_timeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);

    DCB d = win32_fake::last_dcb();
    // Lists the block field by field, so that a mismatch is reported under the field's name. All
    // the values are widened to one type, and the character fields go through unsigned char so
    // that none turns negative on the way.
    const struct {
        const char* field;
        unsigned long actual, expected;
    } fields[] = {
        {"DCBlength", d.DCBlength, 28},
        {"BaudRate", d.BaudRate, 19200},
        {"fBinary", d.fBinary, 1},
        {"fParity", d.fParity, 1},
        {"fOutxCtsFlow", d.fOutxCtsFlow, 0},
        {"fOutxDsrFlow", d.fOutxDsrFlow, 0},
        {"fDtrControl", d.fDtrControl, DTR_CONTROL_ENABLE},
        {"fDsrSensitivity", d.fDsrSensitivity, 0},
        {"fTXContinueOnXoff", d.fTXContinueOnXoff, 0},
        {"fOutX", d.fOutX, 0},
        {"fInX", d.fInX, 0},
        {"fErrorChar", d.fErrorChar, 0},
        {"fNull", d.fNull, 0},
        {"fRtsControl", d.fRtsControl, RTS_CONTROL_ENABLE},
        {"fAbortOnError", d.fAbortOnError, 0},
        {"fDummy2", d.fDummy2, 0},
        {"wReserved", d.wReserved, 0},
        {"XonLim", d.XonLim, 2},
        {"XoffLim", d.XoffLim, 4},
        {"ByteSize", d.ByteSize, 7},
        {"Parity", d.Parity, EVENPARITY},
        {"StopBits", d.StopBits, ONESTOPBIT},
        {"XonChar", static_cast<unsigned char>(d.XonChar), 0x13},
        {"XoffChar", static_cast<unsigned char>(d.XoffChar), 0x19},
        {"ErrorChar", static_cast<unsigned char>(d.ErrorChar), 0},
        {"EofChar", static_cast<unsigned char>(d.EofChar), 0},
        {"EvtChar", static_cast<unsigned char>(d.EvtChar), 0},
        {"wReserved1", d.wReserved1, 0},
    };
    for (const auto& f : fields) EXPECT_EQ(f.actual, f.expected) << f.field;
}

// open_device: the same set-up over the device's own opening, and the same
// results; a path of any length, and no port name.
TEST(OpenDevice, SetsTheLineUpAsOpenPortDoes) {
    win32_fake::reset();
    Tcomm_port port;
    ASSERT_EQ(port.open_port("COM7", 19200, parity_even, 7, true), result_ok);
    port.close_port();
    const DCB by_name = win32_fake::last_dcb();
    const COMMTIMEOUTS timeouts_by_name = win32_fake::last_timeouts();

    // Without this reset the CreateFileA call of the first open would still be on record and the
    // zero stamp expected below would fail.
    win32_fake::reset();
    const std::string path = "/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043-if00";
    ASSERT_EQ(port.open_device(path.c_str(), 19200, parity_even, 7, true), result_ok);
    port.close_port();
    // The same object was opened as "COM7" before, so the empty name shows that open_device clears
    // the old one and does not merely leave it unset.
    EXPECT_STREQ(port.port_name, "");
    EXPECT_EQ(stamp_of("CreateFileA"), 0u);
    ASSERT_NE(stamp_of("open_comm_device"), 0u);
    EXPECT_LT(stamp_of("open_comm_device"), stamp_of("SetCommMask"));
    // The line is fully set up before the thread starts, so no read or write can run with the
    // device's previous settings.
    EXPECT_LT(stamp_of("SetCommState"), stamp_of("_beginthreadex"));
    const win32_fake::OpenArgs args = win32_fake::last_open();
    EXPECT_EQ(args.name, path);
    EXPECT_EQ(args.access, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(args.flags, FILE_FLAG_OVERLAPPED);
    const DCB by_path = win32_fake::last_dcb();
    const COMMTIMEOUTS timeouts_by_path = win32_fake::last_timeouts();
    EXPECT_EQ(std::memcmp(&by_path, &by_name, sizeof(DCB)), 0);
    EXPECT_EQ(std::memcmp(&timeouts_by_path, &timeouts_by_name, sizeof(COMMTIMEOUTS)), 0);
    EXPECT_EQ(win32_fake::last_mask(), EV_RING | EV_RLSD);
}

TEST(OpenPortSettings, ParityCodeSetsParityAndItsCheck) {
    // Only odd and even turn on the parity check. Unknown codes such as 3 and -1 open the port
    // without parity instead of failing, while port.parity keeps the code as it was given.
    const struct {
        std::int32_t code;
        unsigned f_parity;
        unsigned parity;
    } cases[] = {{parity_none, 0, NOPARITY},
                 {parity_odd, 1, ODDPARITY},
                 {parity_even, 1, EVENPARITY},
                 {3, 0, NOPARITY},
                 {-1, 0, NOPARITY}};
    for (const auto& c : cases) {
        win32_fake::reset();
        Tcomm_port port;
        ASSERT_EQ(port.open_port("COM4", 9600, c.code, 8, false), 0);
        port.close_port();
        DCB d = win32_fake::last_dcb();
        EXPECT_EQ(d.fParity, c.f_parity) << "code " << c.code;
        EXPECT_EQ(d.Parity, c.parity) << "code " << c.code;
        EXPECT_EQ(port.parity, c.code);
        EXPECT_EQ(port.baud_rate, 9600);
    }
}

// Holds the thread in the block_sent handler while several signals get set.
class PriorityTest : public FakePortTest {
protected:
    // The handler uses gate and passed, which belong to this class and are destroyed before the
    // base fixture's port. A thread still running at that point would use dead objects, so it is
    // ended here.
    void TearDown() override { port.close_port(); }  // before the gate goes
    // Brings the thread to a halt inside its handler, raises the signals while it cannot serve
    // any, and then lets it go, so that the order of service depends on priority and not on
    // timing. Returns the stamp from which the trace is to be read. It uses EXPECT throughout,
    // because ASSERT cannot be used in a function that returns a value.
    std::uint64_t set_several_signals(bool with_stop) {
        win32_fake::set_modem_status(MS_RLSD_ON);
        EXPECT_EQ(open(true,
                       [this](Tcomm_port&, std::uint32_t e) {
                           // exchange gives the old value, so only the first block_sent stops at
                           // the gate. Later ones pass straight through.
                           if (e == block_sent && !passed.exchange(true)) gate.pass();
                       }),
                  0);
        EXPECT_TRUE(win32_fake::wait_read());
        EXPECT_TRUE(win32_fake::wait_line_wait());
        port.send_block("A", 1);
        EXPECT_TRUE(win32_fake::wait_write());
        EXPECT_TRUE(win32_fake::complete_write());
        // From here the thread is held in the handler, and the signals set below pile up until the
        // gate opens.
        EXPECT_TRUE(gate.wait_entered());

        EXPECT_TRUE(win32_fake::complete_read("x"));                      // slot 1
        port.release_receive_buffer();                                    // slot 2
        port.send_block("B", 1);                                          // slot 4
        EXPECT_TRUE(win32_fake::complete_line_wait(EV_RLSD));             // slot 5
        if (with_stop) SetEvent(port.signals[Tcomm_port::stop_request]);  // slot 0
        // Taken while the thread is still held, so the set-up calls fall before it and what the
        // thread does next falls after it.
        std::uint64_t since = win32_fake::stamp();
        gate.open();
        return since;
    }
    Gate gate;
    std::atomic<bool> passed{false};
};

// The pending write goes out before the read slots are served: a peer that
// never stops sending keeps a read completion set all the time.
TEST_F(PriorityTest, WritesAreServedBeforeReadsAndLineEventsLast) {
    std::uint64_t since = set_several_signals(false);
    // The line wait is the last step expected, so once it is pending the calls and events before
    // it are on record and the trace is complete.
    ASSERT_TRUE(win32_fake::wait_line_wait());
    ASSERT_TRUE(win32_fake::wait_write());
    ASSERT_TRUE(win32_fake::wait_read());
    // Event 3 is the received byte and event 5 the carrier coming up. The next ReadFile follows
    // without a new release because the release made during set-up is still standing as a request.
    EXPECT_EQ(trace_since(since, rec), (std::vector<std::string>{"WriteFile", "event 3", "ReadFile",
                                                                 "GetCommModemStatus", "event 5", "WaitCommEvent"}));
    port.close_port();
}

TEST_F(PriorityTest, StopOutranksEverything) {
    std::uint64_t since = set_several_signals(true);
    ASSERT_TRUE(rec.wait_for(port_closed));
    // Four other signals were set as well, yet the thread only closes the port and raises
    // port_closed, which is event 1. The received "x" is not reported and "B" is not written.
    EXPECT_EQ(trace_since(since, rec), (std::vector<std::string>{"CloseHandle(port)", "event 1"}));
}

TEST(Lifetime, DestroyingTheObjectEndsItsThreadAndFreesEveryHandle) {
    win32_fake::reset();
    // A baseline taken before any port exists; comparing with it leaves out handles that other
    // code may hold.
    std::size_t before = win32_diagnostics::open_handles();
    Recorder rec(&win32_fake::stamp);
    {
        Tcomm_port port;
        rec.attach(port);
        ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, true), 0);
        ASSERT_TRUE(win32_fake::wait_read());
        ASSERT_TRUE(win32_fake::wait_line_wait());
    }
    EXPECT_EQ(rec.events(), (Events{port_opened, port_closed}));
    EXPECT_EQ(win32_fake::open_ports(), 0);
    EXPECT_EQ(win32_diagnostics::open_handles(), before);

    {
        Tcomm_port port;
        ASSERT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);
        port.close_port();
        // Left open on purpose: the destructor has to end this second thread and free its handles,
        // and those of the first run must not be left behind either.
        EXPECT_EQ(port.open_port("COM4", 9600, parity_none, 8, false), 0);  // again after a close
    }
    EXPECT_EQ(win32_diagnostics::open_handles(), before);
}

TEST(Lifetime, AThreadThatOutlivesClosePortIsAwaitedByTheDestructor) {
    win32_fake::reset();
    Recorder rec(&win32_fake::stamp);
    // The recorder and the gate are declared before the port because the handler refers to both,
    // and the thread may call it up to the end of the port's destruction.
    Gate gate;
    auto port = std::make_unique<Tcomm_port>();
    rec.attach(*port, [&](Tcomm_port&, std::uint32_t e) {
        if (e == bytes_received) gate.pass();
    });
    ASSERT_EQ(port->open_port("COM4", 9600, parity_none, 8, false), 0);
    ASSERT_TRUE(win32_fake::wait_read());
    ASSERT_TRUE(win32_fake::complete_read("z"));
    ASSERT_TRUE(gate.wait_entered());

    auto start = std::chrono::steady_clock::now();
    port->close_port();
    // close_port has to wait for the thread but must give up in the end, since the thread is stuck
    // in its handler. The bound of 1900 ms checks that it did not return early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    // The handle is kept after the wait ran out, which is what allows the destructor to wait for
    // the same thread later.
    EXPECT_NE(port->thread_handle, nullptr);

    std::atomic<bool> destroyed{false};
    // Destruction runs on a thread of its own because it blocks until the gate opens, and it is
    // this test's main thread that opens it.
    std::thread destroyer([&] {
        port.reset();
        destroyed = true;
    });
    // Under test: the destructor does not end within this time while the
    // thread is held in its handler.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(destroyed);
    gate.open();
    destroyer.join();
    // After the join the port is gone and its thread with it, so port_closed is the final event,
    // raised although close_port had returned long before.
    EXPECT_EQ(rec.events().back(), port_closed);
    EXPECT_EQ(win32_fake::open_ports(), 0);
}

}  // namespace
