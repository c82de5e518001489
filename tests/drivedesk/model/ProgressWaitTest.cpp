// The windowless progress: it ends when the steps reach the total, when no
// step came for the time-out, or on a cancel that is allowed; never sooner.
#include "CProgressView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(ProgressWait, EndsOnTheTotalTheTimeOutOrAnAllowedCancel)
{
    {
        CProgressWait done;
        done.AddTotal(3);
        std::thread t([&] {
            std::this_thread::sleep_for(20ms);
            done.SetPos(2);
            done.AddStep(1);
        });
        EXPECT_TRUE(done.RunModal());
        t.join();
    }
    {
        CProgressWait quiet;
        quiet.AddTotal(2);
        quiet.SetTimeOut(50);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(quiet.RunModal());
        EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    }
    {
        // Steps keep it going past the time-out.
        CProgressWait busy;
        busy.AddTotal(4);
        busy.SetTimeOut(80);
        std::thread t([&] {
            for (int k = 1; k <= 4; ++k) {
                std::this_thread::sleep_for(40ms);
                busy.SetPos(k);
            }
        });
        EXPECT_TRUE(busy.RunModal());
        t.join();
    }
    {
        CProgressWait kept;
        kept.AddTotal(1);
        kept.OnCancel(); // not allowed: no effect
        std::thread t([&] {
            std::this_thread::sleep_for(20ms);
            kept.SetPos(1);
        });
        EXPECT_TRUE(kept.RunModal());
        t.join();
    }
    {
        CProgressWait cancelled;
        cancelled.AddTotal(2);
        cancelled.SetCancelAllowed(true);
        std::thread t([&] {
            std::this_thread::sleep_for(20ms);
            cancelled.OnCancel();
        });
        EXPECT_FALSE(cancelled.RunModal());
        t.join();
    }
}
