// SPDX-License-Identifier: Apache-2.0
// The handle wrappers over Linux file descriptors: an event is an eventfd,
// waited for with poll.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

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
    // The counter is the signal: a wait of an auto-reset event reads it,
    // which sets it back to zero however often it was signalled, as an
    // auto-reset event forgets a second signal; a manual-reset event is never
    // read, so it stays signalled.
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        lastError_ = errno == EMFILE || errno == ENFILE ? wn_error::kTooManyOpenFiles
                                                        : wn_error::kNotEnoughMemory;
        return lastError_;
    }
    adopt(fd);
    return wn_error::kSuccess;
}

void WnEvent::signal() {
    if (!valid()) {
        return;
    }
    const std::uint64_t one = 1;
    (void)!::write(native(), &one, sizeof one);
}

WnEvent::WaitOutcome WnEvent::wait(std::chrono::milliseconds timeout) {
    if (!valid()) {
        lastError_ = wn_error::kInvalidHandle;
        return WaitOutcome::Failed;
    }
    pollfd p{native(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        lastError_ = wn_error::kGenFailure;
        return WaitOutcome::Failed;
    }
    if (ready == 0) {
        return WaitOutcome::TimedOut;
    }
    if (!manualReset_) {
        std::uint64_t value = 0;
        (void)!::read(native(), &value, sizeof value);
    }
    return WaitOutcome::Signalled;
}

}  // namespace kavrolen
