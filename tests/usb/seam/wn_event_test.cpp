// SPDX-License-Identifier: Apache-2.0
// The completion event of the seam, as every platform realises it (an
// eventfd on Linux, a kernel event on Windows): auto-reset and manual-reset
// behaviour, the time-out, a new event from create, and a wait on no event.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "usb/seam/wn_device.h"

namespace kavrolen {
namespace {

using namespace std::chrono_literals;
using Outcome = WnEvent::WaitOutcome;

TEST(WnEvent, AutoResetAndManualReset) {
    struct Case {
        bool manualReset;
        int signals;
        std::vector<Outcome> waits;  // each with no time to wait
    };
    const Case cases[] = {
        {false, 0, {Outcome::TimedOut}},
        // The one wait that takes the signal resets the event...
        {false, 1, {Outcome::Signalled, Outcome::TimedOut}},
        // ...and signalling a signalled event adds nothing.
        {false, 2, {Outcome::Signalled, Outcome::TimedOut}},
        {true, 0, {Outcome::TimedOut}},
        {true, 1, {Outcome::Signalled, Outcome::Signalled, Outcome::Signalled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.manualReset ? "manual" : "auto") + " reset, " +
                     std::to_string(c.signals) + " signal(s)");
        WnEvent event(c.manualReset);
        ASSERT_EQ(event.create(), 0u);
        EXPECT_TRUE(event.valid());
        for (int i = 0; i < c.signals; ++i) {
            event.signal();
        }
        for (const Outcome expected : c.waits) {
            EXPECT_EQ(event.wait(0ms), expected);
        }
    }
}

// A signal from another thread reaches a wait however the two interleave
// (before the wait, while it blocks, as it begins), is taken once, and
// leaves nothing behind for the next wait.
TEST(WnEvent, SignalFromAnotherThread) {
    WnAutoResetEvent event;
    ASSERT_EQ(event.create(), 0u);
    int lost = 0, leftOver = 0;
    for (int round = 0; round < 2000; ++round) {
        std::thread signaller([&event, round] {
            if (round % 3 == 1) {
                std::this_thread::yield();
            } else if (round % 3 == 2) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            event.signal();
        });
        lost += event.wait(5s) != Outcome::Signalled;
        signaller.join();
        leftOver += event.wait(0ms) != Outcome::TimedOut;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(leftOver, 0);
}

TEST(WnEvent, TheWaitRunsOutAfterItsTime) {
    WnAutoResetEvent event;
    ASSERT_EQ(event.create(), 0u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.wait(60ms), Outcome::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);
}

TEST(WnEvent, CreateMakesANewUnsignalledEvent) {
    WnEvent event(true);
    ASSERT_EQ(event.create(), 0u);
    event.signal();
    ASSERT_EQ(event.create(), 0u);
    EXPECT_EQ(event.wait(0ms), Outcome::TimedOut);
}

TEST(WnEvent, AWaitOnNoEventFails) {
    WnAutoResetEvent event;  // never created
    EXPECT_FALSE(event.valid());
    event.signal();  // nothing to signal: no effect
    EXPECT_EQ(event.wait(0ms), Outcome::Failed);
    EXPECT_EQ(event.lastError(), 6u);  // ERROR_INVALID_HANDLE
}

#if !defined(_WIN32)
// A request that completes at once signals before its wait: such an event
// never needs its eventfd (a file descriptor, two system calls, for every
// node an enumeration opens); the first wait that blocks makes it, and it
// still wakes when signalled from another thread.
TEST(WnEvent, TheEventfdComesWithTheFirstWaitThatBlocks) {
    WnAutoResetEvent event;
    ASSERT_EQ(event.create(), 0u);
    event.signal();
    EXPECT_EQ(event.wait(100ms), Outcome::Signalled);
    EXPECT_EQ(event.native(), kNoNativeHandle);
    std::thread late([&] {
        std::this_thread::sleep_for(20ms);
        event.signal();
    });
    EXPECT_EQ(event.wait(5s), Outcome::Signalled);
    late.join();
    EXPECT_NE(event.native(), kNoNativeHandle);
}
#endif

}  // namespace
}  // namespace kavrolen
