// SPDX-License-Identifier: Apache-2.0
// The one seam between the topology logic and the operating system: open a
// host controller or hub by path, issue a hub-driver request on it, close it;
// list the host controllers; look up a device description by driver key.
//
// A backend answers the requests of usb_ioctl.h with the same structure
// layouts the hub driver uses. A front end chooses one (the live system, or a
// simulated USB stack) and hands it to its UsbTopology, which opens every
// WnDevice on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "usb/seam/node_identity.h"
#include "usb/seam/wn_error.h"

namespace kavrolen {

// An open host controller or hub, as the backend numbers it.
using PlatformHandle = std::uint64_t;

// A backend's or a model's answer that stands for a request which never
// completes: the caller's wait runs out.
inline constexpr WnResult kRequestNeverCompletes = 0xFFFFFFFFu;

// The devices a request to which has run out of time in the current
// enumeration, each named by the path of the hub it hangs on and its port.
// A device that let one request time out is not waited for again: its
// further requests fail at once with the same code (1460), so that a device
// that stopped answering costs one wait, not one per request.
class TimedOutDevices {
public:
    bool contains(std::u16string_view hub, std::uint32_t port) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return devices_.count({std::u16string(hub), port}) != 0;
    }
    void add(std::u16string_view hub, std::uint32_t port) {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_.emplace(std::u16string(hub), port);
    }
    // At the start of an enumeration: every device is asked afresh.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::set<std::pair<std::u16string, std::uint32_t>> devices_;
};

class PlatformBackend {
public:
    virtual ~PlatformBackend() = default;

    // Opens the host controller or hub at `path`. On success stores the
    // handle and returns 0; otherwise returns the error and leaves `handle`.
    virtual WnResult open(std::u16string_view path, PlatformHandle& handle) = 0;

    // Issues one request on an open handle and returns when it has ended:
    // 0 with the answer in `buffer` (input and output, as the hub driver
    // takes it), or the error. A backend that stands for a request which is
    // accepted and never completes answers kRequestNeverCompletes; the
    // caller then waits requestTimeout() and fails it with 1460.
    virtual WnResult request(PlatformHandle handle, std::uint32_t controlCode,
                             std::span<std::uint8_t> buffer) = 0;

    // Closes a handle that open returned. Failures are not reported.
    virtual void close(PlatformHandle handle) = 0;

    // The device paths of every present host controller, in a stable order.
    // Every enumeration begins with this call (UsbTopology::enumerate); a
    // backend that keeps a picture of the stack takes it afresh here.
    virtual WnResult hostControllerPaths(std::vector<std::u16string>& paths) = 0;

    // The description of the device node whose driver key equals `driverKey`
    // (compared without regard to case). Returns 0 when found or when no node
    // matches (description left empty), 1 when the lookup itself failed.
    virtual WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                      std::u16string& description) = 0;

    // How long a request that never completes is waited for.
    virtual std::chrono::milliseconds requestTimeout() const {
        return std::chrono::milliseconds(500);
    }

    // Beside the hub-driver requests: how the platform names and numbers the
    // node open at `handle` (port 0) or whatever is attached to port `port`
    // of that hub, with the costly `parts` only where asked. A backend that
    // cannot tell answers 50, the default; the topology then names the node
    // by its position.
    virtual WnResult nodeIdentity(PlatformHandle handle, std::uint32_t port, IdentityParts parts,
                                  NodeIdentity& identity) {
        (void)handle;
        (void)port;
        (void)parts;
        (void)identity;
        return wn_error::kNotSupported;
    }

    // The devices of this backend that timed out in the current enumeration
    // (WnDevice keeps them; UsbTopology::enumerate clears them).
    TimedOutDevices& timedOutDevices() { return timedOut_; }

private:
    TimedOutDevices timedOut_;
};

}  // namespace kavrolen
