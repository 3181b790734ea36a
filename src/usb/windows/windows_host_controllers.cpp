// SPDX-License-Identifier: Apache-2.0
// The host controllers: the present device interfaces of the USB host
// controller interface class, each with its device path.
#include "usb/windows/windows_platform_backend.h"

// After windows.h; initguid.h makes usbiodef.h define the GUID here.
#include <initguid.h>
#include <usbiodef.h>

#include <cstddef>
#include <vector>

namespace kavrolen::windows {
namespace {

// The fixed sizes SetupAPI checks in cbSize (those of a 64-bit build).
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8);
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4);

// The zero-terminated path in a detail buffer, never read past its end.
std::u16string devicePathIn(const std::vector<std::uint64_t>& storage, DWORD size) {
    const auto* detail = reinterpret_cast<const SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    const std::size_t at = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    const std::size_t units = size > at ? (size - at) / sizeof(WCHAR) : 0;
    std::u16string path;
    for (std::size_t i = 0; i < units && detail->DevicePath[i] != 0; ++i) {
        path.push_back(static_cast<char16_t>(detail->DevicePath[i]));
    }
    return path;
}

}  // namespace

WnResult WindowsPlatformBackend::hostControllerPaths(std::vector<std::u16string>& paths) {
    paths.clear();
    const HDEVINFO set = api_.setupDiGetClassDevs(&GUID_DEVINTERFACE_USB_HOST_CONTROLLER, nullptr,
                                                  nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return ::GetLastError();
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!api_.setupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_HOST_CONTROLLER,
                                              index, &data)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_NO_MORE_ITEMS) {
                break;
            }
            paths.clear();
            if (!api_.setupDiDestroyDeviceInfoList(set)) {
                return ::GetLastError();
            }
            return error;
        }
        DWORD required = 0;
        if (api_.setupDiGetDeviceInterfaceDetail(set, &data, nullptr, 0, &required, nullptr) ||
            ::GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
            required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
            continue;  // no size to read the path with: this controller is left out
        }
        // Zeroed, and aligned as the structure needs.
        std::vector<std::uint64_t> storage((required + 7) / 8, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!api_.setupDiGetDeviceInterfaceDetail(set, &data, detail, required, nullptr, nullptr)) {
            continue;
        }
        std::u16string path = devicePathIn(storage, required);
        if (!path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    (void)api_.setupDiDestroyDeviceInfoList(set);
    return wn_error::kSuccess;
}

}  // namespace kavrolen::windows
