// SPDX-License-Identifier: Apache-2.0
// The device handle through which every hub and host-controller request
// goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "usb/seam/platform_backend.h"
#include "usb/seam/wn_error.h"

namespace kavrolen {

// An open host controller or hub.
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
    // 1460 when the request does not complete (after the backend's
    // requestTimeout()). A descriptor request
    // to a device on a port (GET_DESCRIPTOR from the node connection) fails
    // at once with 1460 when one to the same device has timed out before in
    // this enumeration (TimedOutDevices).
    WnResult request(std::uint32_t controlCode, std::span<std::uint8_t> buffer);
    // Closes the device handle.
    void close();
    // The platform's identity of this node (port 0) or of what is attached to
    // one of its ports, with the costly `parts` only where asked; 50 when
    // closed or when the platform cannot tell.
    WnResult nodeIdentity(std::uint32_t port, IdentityParts parts, NodeIdentity& identity);

    bool isOpen() const { return handle_.has_value(); }

private:
    // The request itself and, for one that never completes, the wait.
    WnResult issue(std::uint32_t controlCode, std::span<std::uint8_t> buffer);

    std::optional<PlatformHandle> handle_;
    std::u16string path_;  // what it was opened by
    PlatformBackend* backend_ = nullptr;
};

}  // namespace kavrolen
