// Calls handed over to the UI thread from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/toolkit/layout.h"
#include "platform/toolkit/testing.h"

namespace {

using tktest::Fixture;

// The posting threads touch the form only through Post. Both fields are written by the posted
// calls, which run on the UI thread, and the test reads them on that same thread, so they need no
// lock.
class TLinkForm : public TForm {
public:
    std::vector<int> got;
    std::thread::id ranOn;
    explicit TLinkForm(TComponent* AOwner) : TForm(AOwner) {}
};

TEST_F(Fixture, PostedCallsRunOnTheUiThreadInPostingOrder) {
    auto* f = tktest::CreateForm<TLinkForm>();
    constexpr int k_threads = 4, k_each = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < k_threads; ++t)
        posters.emplace_back([f, t] {
            for (int i = 0; i < k_each; ++i)
                f->Post([f, t, i] {
                    // Thread and sequence number share one int: call 6 of thread 2 is 2 * 500 + 6
                    // = 1006, and below 1006 / 500 = 2 and 1006 % 500 = 6 take it apart.
                    f->got.push_back(t * k_each + i);
                    f->ranOn = std::this_thread::get_id();
                });
        });
    for (auto& p : posters) p.join();
    ASSERT_TRUE(tktest::ProcessUntil([&] { return f->got.size() == k_threads * k_each; }, 5000));
    EXPECT_EQ(f->ranOn, std::this_thread::get_id());
    // each poster's calls come in the order it posted them
    std::vector<int> next(k_threads, 0);
    // The calls of different threads may interleave in any way, so each thread has its own
    // expected number. Taking it from the value just seen keeps one gap from failing all later
    // calls too.
    for (int v : f->got) {
        const int t = v / k_each;
        EXPECT_EQ(v % k_each, next[t]);
        next[t] = v % k_each + 1;
    }
}

TEST_F(Fixture, PostNeverWaitsForTheUiThread) {
    auto* f = tktest::CreateForm<TLinkForm>();
    std::atomic<bool> done{false};
    // the UI thread is busy here (joining), so a waiting Post would hang
    std::thread poster([&] {
        for (int i = 0; i < 20000; ++i) f->Post([f, i] { f->got.push_back(i); });
        // Reached once all 20000 posts have returned, while the UI thread has not yet processed
        // any of them.
        done = true;
    });
    poster.join();
    EXPECT_TRUE(done);
    ASSERT_TRUE(tktest::ProcessUntil([&] { return f->got.size() == 20000; }, 10000));
    EXPECT_EQ(f->got.back(), 19999);
}

TEST_F(Fixture, CallsToADestroyedFormAreDropped) {
    auto* keep = tktest::CreateForm<TLinkForm>();
    auto* gone = tktest::CreateForm<TLinkForm>();
    int ranForGone = 0;
    std::thread poster([&] {
        gone->Post([&] { ++ranForGone; });
        // Posted after the call for the other form, so once this one has run, that one would have
        // had its turn.
        keep->Post([keep] { keep->got.push_back(1); });
    });
    poster.join();
    delete gone;  // before the loop ran the call
    ASSERT_TRUE(tktest::ProcessUntil([&] { return keep->got.size() == 1; }, 5000));
    tktest::ProcessFor(20);
    EXPECT_EQ(ranForGone, 0);
    // a form created later at the same place does not inherit the old calls
    auto* again = tktest::CreateForm<TLinkForm>();
    again->Post([again] { again->got.push_back(7); });
    ASSERT_TRUE(tktest::ProcessUntil([&] { return again->got.size() == 1; }, 5000));
    EXPECT_EQ(ranForGone, 0);
}

TEST_F(Fixture, APostedCallRunsInsideTheGuard) {
    auto* f = tktest::CreateForm<TLinkForm>();
    tktest::ExceptionCollector shown;
    std::thread poster([f] {
        f->Post([] { throw EConvertError("'?' is not a valid integer value"); });
        f->Post([f] { f->got.push_back(2); });
    });
    poster.join();
    // The second call arrives although the first one threw, which shows that the exception did not
    // stop the queue.
    ASSERT_TRUE(tktest::ProcessUntil([&] { return f->got.size() == 1; }, 5000));
    EXPECT_EQ(shown.Messages, std::vector<std::string>{"'?' is not a valid integer value"});
    EXPECT_EQ(shown.Senders.front(), static_cast<TObject*>(f));
}

TEST_F(Fixture, ResetDropsTheCallsNotRunYet) {
    bool ran = false;
    // No object is named as the receiver, so Reset, and not the end of a form, is what drops this
    // call.
    std::thread poster([&ran] { Application->Post(nullptr, [&ran] { ran = true; }); });
    poster.join();
    tktest::Reset();
    tktest::ProcessFor(20);
    EXPECT_FALSE(ran);
    // later calls run again
    Application->Post(nullptr, [&ran] { ran = true; });
    EXPECT_TRUE(tktest::ProcessUntil([&] { return ran; }, 5000));
}

}  // namespace
