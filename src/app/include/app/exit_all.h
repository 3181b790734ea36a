// SPDX-License-Identifier: Apache-2.0
// The exit-all procedure: asks every running window to close, one at a time,
// and waits for each.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kavrolen::app {

// Every window found has gone (or none was running).
inline constexpr std::uint32_t kExitAllDone = 0;
// The same window was still there after the last request allowed.
inline constexpr std::uint32_t kExitAllGaveUp = 0xAAAA0001u;

// A window receives at most this many requests in a row.
inline constexpr int kExitAllRequestsPerInstance = 21;
// The pause after each request.
inline constexpr std::chrono::milliseconds kExitAllPause{500};

// How the procedure reaches the running windows.
class InstanceFinder {
public:
    virtual ~InstanceFinder() = default;
    // A running window, named by an identity that stays the same for the same
    // window; nothing when there is none.
    virtual std::optional<std::string> findInstance() = 0;
    // Asks that window to close and returns without waiting for it.
    virtual void postExit(const std::string& instance) = 0;
};

// Finds a window, asks it to close, pauses, and looks again, until no window
// is found (kExitAllDone) or the same window has been asked
// kExitAllRequestsPerInstance times in a row and is found once more
// (kExitAllGaveUp, without asking again). A different window starts its own
// count.
std::uint32_t runExitAll(InstanceFinder& finder, const std::function<void()>& pause);

}  // namespace kavrolen::app
