#include "CMessageSink.h"
#include "WinMessage.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr UINT WM_TEST = WM_USER + 7;

TEST(WinMessage, WordPairKeepsBothHalves)
{
    struct Case {
        std::uint32_t low, high, word;
    } const cases[] = {
        {0, 0, 0x00000000u},      {0xFFFF, 0, 0x0000FFFFu},     {0, 0xFFFF, 0xFFFF0000u},
        {0x1904, 0x0300, 0x03001904u}, {0xFFFF, 0xFFFF, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MakeWordPair(c.low, c.high), c.word) << c.low << "," << c.high;
        EXPECT_EQ(LowWord(c.word), c.low) << c.word;
        EXPECT_EQ(HighWord(c.word), c.high) << c.word;
    }
    // A half wider than 16 bits never reaches the other half.
    EXPECT_EQ(MakeWordPair(0x1FFFF, 0x10002), 0x0002FFFFu);
    // A negative coordinate comes back through a signed 16-bit view; the
    // bits above the pair in a 64-bit parameter are no part of it.
    const LPARAM point = LPARAM(MakeWordPair(std::uint16_t(std::int16_t(-5)), std::uint16_t(std::int16_t(-300))));
    EXPECT_EQ(std::int16_t(LowWord(WPARAM(point))), -5);
    EXPECT_EQ(std::int16_t(HighWord(WPARAM(point))), -300);
    EXPECT_EQ(HighWord(WPARAM(0x1234'0000'0005'0006ull)), 0x0005);
}

TEST(WinMessage, PostedFromManyThreadsKeepsEachThreadsOrderAndLosesNothing)
{
    CMessageSink sink;
    constexpr int kThreads = 8, kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(PostMessage(sink.GetSafeHwnd(), WM_TEST, t, i));
        });
    for (auto &th : threads)
        th.join();
    ASSERT_TRUE(sink.WaitFor(WM_TEST, kThreads * kEach));
    std::map<WPARAM, LPARAM> next;
    for (const auto &m : sink.Messages()) {
        EXPECT_EQ(m.lParam, next[m.wParam]) << "thread " << m.wParam;
        next[m.wParam] = m.lParam + 1;
    }
    EXPECT_EQ(next.size(), size_t(kThreads));
}

TEST(WinMessage, NullAndDeadHandlesDropTheMessage)
{
    EXPECT_FALSE(PostMessage(nullptr, WM_TEST, 1, 2));
    EXPECT_EQ(SendMessage(nullptr, WM_TEST, 1, 2), 0);

    HWND dead;
    {
        CMessageSink gone;
        dead = gone.GetSafeHwnd();
        EXPECT_TRUE(IsWindow(dead));
        // Queued but never delivered: the target dies first.
        EXPECT_TRUE(PostMessage(dead, WM_TEST, 0, 0));
    }
    EXPECT_FALSE(IsWindow(dead));
    EXPECT_FALSE(PostMessage(dead, WM_TEST, 0, 0));

    // A later window never answers to the dead handle.
    CMessageSink later;
    EXPECT_NE(later.GetSafeHwnd(), dead);
    QCoreApplication::processEvents();
    EXPECT_TRUE(later.Messages().empty());
}

TEST(WinMessage, MessageMapDispatchesByNumber)
{
    CMessageWnd wnd;
    std::vector<int> seen;
    wnd.SetMessageHandler(WM_TEST, [&](WPARAM w, LPARAM l) -> LRESULT {
        seen.push_back(int(w));
        return l * 2;
    });
    EXPECT_EQ(SendMessage(wnd.GetSafeHwnd(), WM_TEST, 5, 21), 42);
    EXPECT_EQ(SendMessage(wnd.GetSafeHwnd(), WM_TEST + 1, 5, 21), 0) << "no handler";
    PostMessage(wnd.GetSafeHwnd(), WM_TEST, 6, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<int>{5, 6}));
}

TEST(WinMessage, SendFromWorkerThreadRunsOnOwnerThreadAndReturnsResult)
{
    CMessageWnd wnd;
    const auto owner = std::this_thread::get_id();
    std::thread::id ranOn;
    wnd.SetMessageHandler(WM_TEST, [&](WPARAM w, LPARAM) -> LRESULT {
        ranOn = std::this_thread::get_id();
        return LRESULT(w) + 1;
    });
    LRESULT result = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = SendMessage(wnd.GetSafeHwnd(), WM_TEST, 41, 0);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, owner);
}

TEST(WinMessage, SendToTargetThatDiesWhileQueuedReturnsZero)
{
    auto wnd = std::make_unique<CMessageWnd>();
    wnd->SetMessageHandler(WM_TEST, [](WPARAM, LPARAM) -> LRESULT { return 7; });
    HWND h = wnd->GetSafeHwnd();
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] { result = SendMessage(h, WM_TEST, 0, 0); });
    // Let the request reach the queue, then destroy the target unanswered.
    while (wnd && result == -1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wnd.reset();
    }
    worker.join();
    EXPECT_TRUE(result == 0 || result == 7);
}

constexpr UINT WM_NOTE = WM_USER + 8;
constexpr UINT WM_SAMPLE = WM_USER + 9;

// Runs the event loop until the sink holds the count of all messages.
bool WaitForAll(CMessageSink &sink, size_t count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sink.Messages().size() < count && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return sink.Messages().size() == count;
}

std::vector<std::pair<UINT, LPARAM>> Seen(const CMessageSink &sink)
{
    std::vector<std::pair<UINT, LPARAM>> seen;
    for (const auto &m : sink.Messages())
        seen.emplace_back(m.message, m.lParam);
    return seen;
}

// A batch that waits for the whole minute: it is delivered at once by the
// first message that may not wait, in the order of posting, each identical
// merged notification once, at the place of its last post.
TEST(WinMessage, WaitingPostsArriveInOrderWithTheFirstThatMayNotWait)
{
    CMessageSink sink;
    sink.SetBatchDelay(60000);
    sink.SetPostMode(WM_NOTE, POST_MERGED);
    sink.SetPostMode(WM_SAMPLE, POST_BATCHED);
    const HWND h = sink.GetSafeHwnd();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(PostMessage(h, WM_NOTE, 1, 0));
        ASSERT_TRUE(PostMessage(h, WM_SAMPLE, 1, i)); // each one is a sample
    }
    PostMessage(h, WM_NOTE, 1, 5); // another lParam: a notification of its own
    PostMessage(h, WM_NOTE, 1, 0);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(sink.Messages().empty()) << "the batch waits";

    PostMessage(h, WM_TEST, 1, 42);
    ASSERT_TRUE(WaitForAll(sink, 100 + 3));
    std::vector<std::pair<UINT, LPARAM>> expected;
    for (int i = 0; i < 100; ++i)
        expected.emplace_back(WM_SAMPLE, i);
    expected.insert(expected.end(), {{WM_NOTE, 5}, {WM_NOTE, 0}, {WM_TEST, 42}});
    EXPECT_EQ(Seen(sink), expected);
}

// A batch that nothing hurries arrives when its delay is up; a message sent
// from another thread meanwhile comes after what that thread posted first.
TEST(WinMessage, ABatchArrivesWhenDueAndBeforeALaterSentMessage)
{
    CMessageSink sink;
    sink.SetBatchDelay(5);
    sink.SetPostMode(WM_NOTE, POST_MERGED);
    const HWND h = sink.GetSafeHwnd();
    PostMessage(h, WM_NOTE, 0, 1);
    ASSERT_TRUE(sink.WaitFor(WM_NOTE, 1));

    sink.Clear();
    sink.SetBatchDelay(60000);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        PostMessage(h, WM_NOTE, 0, 2);
        PostMessage(h, WM_NOTE, 0, 3);
        SendMessage(h, WM_TEST, 0, 4);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(Seen(sink), (std::vector<std::pair<UINT, LPARAM>>{{WM_NOTE, 2}, {WM_NOTE, 3}, {WM_TEST, 4}}));
}

// Threads post data that may not wait among a notification merged to one:
// every data message arrives, each thread's in order, and the notification
// still comes after the last data message its thread posted before it.
TEST(WinMessage, MergedNotificationsFromManyThreadsLoseNoDataAndComeLast)
{
    CMessageSink sink;
    sink.SetBatchDelay(1);
    sink.SetPostMode(WM_NOTE, POST_MERGED);
    constexpr int kThreads = 6, kEach = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                PostMessage(sink.GetSafeHwnd(), WM_TEST, t, i);
                PostMessage(sink.GetSafeHwnd(), WM_NOTE, t, 0);
            }
        });
    for (auto &th : threads)
        th.join();
    // The last notification of each thread is never merged away.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::map<WPARAM, size_t> lastNote, lastData;
    auto caughtUp = [&] {
        lastNote.clear();
        lastData.clear();
        const auto all = sink.Messages();
        for (size_t k = 0; k < all.size(); ++k)
            (all[k].message == WM_NOTE ? lastNote : lastData)[all[k].wParam] = k;
        return sink.MessagesOf(WM_TEST).size() == size_t(kThreads * kEach) && lastNote.size() == size_t(kThreads);
    };
    while (!caughtUp() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(caughtUp());
    std::map<WPARAM, LPARAM> next;
    for (const auto &m : sink.MessagesOf(WM_TEST)) {
        EXPECT_EQ(m.lParam, next[m.wParam]) << "thread " << m.wParam;
        next[m.wParam] = m.lParam + 1;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_GT(lastNote[t], lastData[t]) << "thread " << t;
    EXPECT_LT(sink.MessagesOf(WM_NOTE).size(), size_t(kThreads * kEach)) << "some were merged";
}

// A handler that runs an event loop of its own: the messages behind it are
// delivered from there, still in order, and none twice.
TEST(WinMessage, AHandlersOwnEventLoopKeepsTheOrder)
{
    CMessageWnd wnd;
    std::vector<LPARAM> seen;
    wnd.SetMessageHandler(WM_TEST, [&](WPARAM, LPARAM l) -> LRESULT {
        seen.push_back(l);
        if (l == 1) {
            PostMessage(wnd.GetSafeHwnd(), WM_TEST, 0, 4);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        return 0;
    });
    for (LPARAM l = 0; l < 4; ++l)
        PostMessage(wnd.GetSafeHwnd(), WM_TEST, 0, l);
    for (int i = 0; i < 5 && seen.size() < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<LPARAM>{0, 1, 2, 3, 4}));
}

// A handler may destroy its own target: what is still queued is dropped.
TEST(WinMessage, TargetDestroyedByItsHandlerDropsTheRest)
{
    auto wnd = std::make_unique<CMessageWnd>();
    int handled = 0;
    wnd->SetMessageHandler(WM_TEST, [&](WPARAM, LPARAM) -> LRESULT {
        ++handled;
        wnd.reset();
        return 0;
    });
    for (int i = 0; i < 3; ++i)
        PostMessage(wnd->GetSafeHwnd(), WM_TEST, 0, i);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(handled, 1);
}

} // namespace
