// SPDX-License-Identifier: Apache-2.0
// The handle wrappers over Windows handles: an event is a kernel event object
// (CreateEventW), which a request's OVERLAPPED record names and the platform
// signals when the request completes; it is waited for with
// WaitForSingleObject.
#include <windows.h>

#include "usb/seam/wn_device.h"

namespace kavrolen {

WnHandle::~WnHandle() {
    close();
}

void WnHandle::close() {
    if (valid()) {
        if (!::CloseHandle(handle_)) {
            (void)::GetLastError();  // a failure to close is not reported
        }
        handle_ = kNoNativeHandle;
    }
}

void WnHandle::adopt(NativeHandle handle) {
    close();
    handle_ = handle;
}

WnResult WnEvent::create() {
    close();
    HANDLE event = ::CreateEventW(nullptr, manualReset_ ? TRUE : FALSE, FALSE, nullptr);
    if (event == nullptr) {
        lastError_ = ::GetLastError();
        return lastError_;
    }
    adopt(event);
    return wn_error::kSuccess;
}

void WnEvent::signal() {
    if (valid()) {
        (void)::SetEvent(native());
    }
}

WnEvent::WaitOutcome WnEvent::wait(std::chrono::milliseconds timeout) {
    if (!valid()) {
        lastError_ = ERROR_INVALID_HANDLE;
        return WaitOutcome::Failed;
    }
    const auto ms = timeout.count() < 0 ? 0 : timeout.count();
    const DWORD waited = ::WaitForSingleObject(
        native(), ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms));
    switch (waited) {
        case WAIT_OBJECT_0:
            return WaitOutcome::Signalled;
        case WAIT_TIMEOUT:
            return WaitOutcome::TimedOut;
        case WAIT_FAILED:
            lastError_ = ::GetLastError();
            return WaitOutcome::Failed;
        default:
            return WaitOutcome::Unexpected;
    }
}

}  // namespace kavrolen
