// SPDX-License-Identifier: Apache-2.0
// The handle wrappers over Linux file descriptors: an event is an eventfd,
// waited for with poll.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "usb/seam/wn_device.h"

namespace kavrolen {

WnHandle::~WnHandle() {
    close();
}

void WnHandle::close() {
    if (valid()) {
        (void)::close(handle_);
        handle_ = kNoNativeHandle;
    }
}

void WnHandle::adopt(NativeHandle handle) {
    close();
    handle_ = handle;
}

WnResult WnEvent::create() {
    close();
    signalled_.store(false);
    waiting_.store(false);
    // The eventfd wakes a wait that is blocked; the flag is the signal. A
    // wait of an auto-reset event takes the flag, which clears it however
    // often it was signalled, as an auto-reset event forgets a second
    // signal; a manual-reset event's flag is never taken, so it stays
    // signalled. Most waits find the flag set (a request that completed at
    // once), so the eventfd is made by the first wait that has to block.
    created_ = true;
    return wn_error::kSuccess;
}

void WnEvent::signal() {
    if (!valid()) {
        return;
    }
    signalled_.store(true);
    // Seen together with the store above by a wait that sets waiting_ and
    // then looks at the flag: one of the two sees the other's store. The
    // wait made its eventfd before it set waiting_.
    if (waiting_.load()) {
        const std::uint64_t one = 1;
        (void)!::write(native(), &one, sizeof one);
    }
}

WnEvent::WaitOutcome WnEvent::wait(std::chrono::milliseconds timeout) {
    if (!valid()) {
        lastError_ = wn_error::kInvalidHandle;
        return WaitOutcome::Failed;
    }
    const auto take = [this] {
        return manualReset_ ? signalled_.load() : signalled_.exchange(false);
    };
    if (take()) {
        return WaitOutcome::Signalled;
    }
    const auto drain = [this] {
        std::uint64_t value = 0;
        (void)!::read(native(), &value, sizeof value);  // wake-ups left over
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!WnHandle::valid()) {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0) {
            lastError_ = errno == EMFILE || errno == ENFILE ? wn_error::kTooManyOpenFiles
                                                            : wn_error::kNotEnoughMemory;
            return WaitOutcome::Failed;
        }
        adopt(fd);
    }
    waiting_.store(true);
    for (;;) {
        if (take()) {
            waiting_.store(false);
            drain();
            return WaitOutcome::Signalled;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{native(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            waiting_.store(false);
            lastError_ = wn_error::kGenFailure;
            return WaitOutcome::Failed;
        }
        if (ready == 0) {
            waiting_.store(false);
            return take() ? WaitOutcome::Signalled : WaitOutcome::TimedOut;
        }
        drain();  // then the flag tells whether it was this wait's signal
    }
}

}  // namespace kavrolen
