// SPDX-License-Identifier: Apache-2.0
// Owning handle wrappers and the device handle through which every hub and
// host-controller request goes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "usb/seam/platform_backend.h"
#include "usb/seam/wn_error.h"

namespace kavrolen {

// An operating-system handle: a Windows HANDLE, or a file descriptor.
#if defined(_WIN32)
using NativeHandle = void*;
inline constexpr NativeHandle kNoNativeHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoNativeHandle = -1;
#endif

// Owns one operating-system handle, or none.
class WnHandle {
public:
    WnHandle() = default;
    virtual ~WnHandle();
    WnHandle(const WnHandle&) = delete;
    WnHandle& operator=(const WnHandle&) = delete;

    bool valid() const { return handle_ != kNoNativeHandle; }
    NativeHandle native() const { return handle_; }
    // Closes the handle, if any; a failure to close is ignored.
    void close();

protected:
    void adopt(NativeHandle handle);

private:
    NativeHandle handle_ = kNoNativeHandle;
};

// An event that a request signals when it completes.
class WnEvent : public WnHandle {
public:
    // Unexpected: the wait ended in a way that is none of the other three
    // (an abandoned wait on Windows).
    enum class WaitOutcome { Signalled, TimedOut, Failed, Unexpected };

    explicit WnEvent(bool manualReset) : manualReset_(manualReset) {}
    ~WnEvent() override = default;

    // Closes the current event, if any, and makes a new unsignalled one.
    WnResult create();
    bool manualReset() const { return manualReset_; }
#if !defined(_WIN32)
    // Whether create() made the event (its eventfd comes with the first
    // wait that has to block).
    bool valid() const {
        return created_;
    }
#endif

    // Sets the event to signalled.
    void signal();
    // Waits until the event is signalled or the time-out runs out. An
    // auto-reset event returns to unsignalled when a wait takes the signal.
    WaitOutcome wait(std::chrono::milliseconds timeout);
    // The error code of the last failed wait or create.
    WnResult lastError() const {
        return lastError_;
    }

private:
    bool manualReset_;
    WnResult lastError_ = 0;
#if !defined(_WIN32)
    // A signal given before the wait (the usual case: the request completes
    // at once) is passed here without a system call; the eventfd is only
    // made when a wait has to block, and only written while one may be
    // blocked on it.
    std::atomic<bool> signalled_{false};
    std::atomic<bool> waiting_{false};
    bool created_ = false;
#endif
};

class WnAutoResetEvent : public WnEvent {
public:
    WnAutoResetEvent() : WnEvent(false) {}
    ~WnAutoResetEvent() override = default;
};

// An open host controller or hub with its own completion event.
class WnDevice {
public:
    // A device opened through `backend`; with none, every open fails (50).
    explicit WnDevice(PlatformBackend* backend) : backend_(backend) {}
    ~WnDevice();
    WnDevice(const WnDevice&) = delete;
    WnDevice& operator=(const WnDevice&) = delete;

    // Opens the device at `path` through the backend. 50 when a device is
    // already open or there is no backend.
    WnResult open(std::u16string_view path);
    // Issues one request; `buffer` is input and output. 50 when closed,
    // 1460 when the request does not complete in time. A descriptor request
    // to a device on a port (GET_DESCRIPTOR from the node connection) fails
    // at once with 1460 when one to the same device has timed out before in
    // this enumeration (TimedOutDevices).
    WnResult request(std::uint32_t controlCode, std::span<std::uint8_t> buffer);
    // Closes the device handle; the event stays for a later open.
    void close();
    // The platform's identity of this node (port 0) or of what is attached to
    // one of its ports, with the costly `parts` only where asked; 50 when
    // closed or when the platform cannot tell.
    WnResult nodeIdentity(std::uint32_t port, IdentityParts parts, NodeIdentity& identity);

    bool isOpen() const { return handle_.has_value(); }

private:
    // The request itself and its wait.
    WnResult issue(std::uint32_t controlCode, std::span<std::uint8_t> buffer);

    std::optional<PlatformHandle> handle_;
    std::u16string path_;  // what it was opened by
    PlatformBackend* backend_ = nullptr;
    WnAutoResetEvent completion_;
};

}  // namespace kavrolen
