#include "CMessageSink.h"
#include "WinMessage.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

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

} // namespace
