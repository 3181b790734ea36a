// SPDX-License-Identifier: Apache-2.0
// The live USB stack of Windows: host controllers and hubs opened with
// CreateFileW, every hub-driver request passed to DeviceIoControl as the
// topology layer built it, the host controllers listed by SetupAPI and the
// device descriptions read from the configuration manager.
#pragma once

#include <chrono>
#include <map>
#include <mutex>

#include "usb/seam/platform_backend.h"
#include "usb/windows/windows_api.h"

namespace kavrolen::windows {

// What a front end tells the user, once, when accessWasDenied() is true.
inline constexpr char kAccessDeniedNotice[] =
    "Some USB host controllers or hubs could not be opened (access denied), so what is behind "
    "them is missing. Run the Command Prompt as administrator to see everything.";

class WindowsPlatformBackend : public PlatformBackend {
public:
    // `timeout` is the backend's requestTimeout() (500 ms); every request is
    // synchronous, so the seam never waits it out.
    explicit WindowsPlatformBackend(
        WindowsApi api = systemWindowsApi(),
        std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
    ~WindowsPlatformBackend() override;
    WindowsPlatformBackend(const WindowsPlatformBackend&) = delete;
    WindowsPlatformBackend& operator=(const WindowsPlatformBackend&) = delete;

    // CreateFileW with GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING and no
    // flags: the handle is synchronous, so a request is complete when
    // DeviceIoControl returns.
    WnResult open(std::u16string_view path, PlatformHandle& handle) override;
    // DeviceIoControl, synchronous (no OVERLAPPED record), with `buffer` as
    // input and output. How long the call may take is the hub driver's own
    // limit.
    WnResult request(PlatformHandle handle, std::uint32_t controlCode,
                     std::span<std::uint8_t> buffer) override;
    void close(PlatformHandle handle) override;
    // The device paths of the present USB host controller interfaces, in
    // SetupAPI's order; a controller whose path cannot be read is left out.
    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override;
    // A depth-first walk of the whole device-node tree for the node whose
    // driver key (CM_DRP_DRIVER) is `driverKey`; its CM_DRP_DEVICEDESC.
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                              std::u16string& description) override;
    std::chrono::milliseconds requestTimeout() const override { return timeout_; }

    // True once an open failed with ERROR_ACCESS_DENIED.
    bool accessWasDenied() const;

private:
    HANDLE handleOf(PlatformHandle handle);

    WindowsApi api_;
    std::chrono::milliseconds timeout_;
    mutable std::mutex mutex_;
    bool accessDenied_ = false;
    std::map<PlatformHandle, HANDLE> open_;
    PlatformHandle nextHandle_ = 1;
};

}  // namespace kavrolen::windows
