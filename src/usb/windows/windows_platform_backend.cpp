// SPDX-License-Identifier: Apache-2.0
#include "usb/windows/windows_platform_backend.h"

// After windows.h and winioctl.h (CTL_CODE).
#include <usbioctl.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "usb/seam/usb_ioctl.h"
#include "usb/seam/wn_device.h"

namespace kavrolen::windows {
namespace {

// The topology layer builds every request buffer by the byte offsets of
// usb/seam/usb_ioctl.h; here they meet the published structures of the hub
// driver interface (usbioctl.h) that the platform reads and writes.
namespace io = usb_ioctl;
static_assert(IOCTL_GET_HCD_DRIVERKEY_NAME == io::kGetHcdDriverKeyName);
static_assert(IOCTL_USB_GET_ROOT_HUB_NAME == io::kGetRootHubName);
static_assert(IOCTL_USB_GET_NODE_INFORMATION == io::kGetNodeInformation);
static_assert(IOCTL_USB_GET_NODE_CONNECTION_NAME == io::kGetNodeConnectionName);
static_assert(IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME == io::kGetNodeConnectionDriverKeyName);
static_assert(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX == io::kGetNodeConnectionInformationEx);
static_assert(IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION ==
              io::kGetDescriptorFromNodeConnection);

static_assert(sizeof(USB_HCD_DRIVERKEY_NAME) == io::controller_name::kFirstPassSize);
static_assert(sizeof(USB_ROOT_HUB_NAME) == io::controller_name::kFirstPassSize);
static_assert(offsetof(USB_HCD_DRIVERKEY_NAME, ActualLength) == io::controller_name::kActualLength);
static_assert(offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName) == io::controller_name::kName);
static_assert(offsetof(USB_ROOT_HUB_NAME, RootHubName) == io::controller_name::kName);

static_assert(sizeof(USB_NODE_CONNECTION_NAME) == io::connection_name::kFirstPassSize);
static_assert(sizeof(USB_NODE_CONNECTION_DRIVERKEY_NAME) == io::connection_name::kFirstPassSize);
static_assert(offsetof(USB_NODE_CONNECTION_NAME, ConnectionIndex) ==
              io::connection_name::kConnectionIndex);
static_assert(offsetof(USB_NODE_CONNECTION_NAME, ActualLength) ==
              io::connection_name::kActualLength);
static_assert(offsetof(USB_NODE_CONNECTION_NAME, NodeName) == io::connection_name::kName);
static_assert(offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, DriverKeyName) ==
              io::connection_name::kName);

static_assert(sizeof(USB_NODE_INFORMATION) == io::node_information::kSize);  // 76
static_assert(offsetof(USB_NODE_INFORMATION, NodeType) == io::node_information::kNodeType);
static_assert(offsetof(USB_NODE_INFORMATION, u.HubInformation.HubDescriptor) ==
              io::node_information::kHubDescriptor);
static_assert(offsetof(USB_NODE_INFORMATION, u.HubInformation.HubDescriptor.bNumberOfPorts) ==
              io::node_information::kNumberOfPorts);
static_assert(offsetof(USB_NODE_INFORMATION, u.HubInformation.HubDescriptor.wHubCharacteristics) ==
              io::node_information::kHubCharacteristics);
static_assert(offsetof(USB_NODE_INFORMATION, u.HubInformation.HubDescriptor.bRemoveAndPowerMask) ==
              io::node_information::kRemoveAndPowerMask);
static_assert(offsetof(USB_NODE_INFORMATION, u.HubInformation.HubIsBusPowered) ==
              io::node_information::kHubIsBusPowered);

namespace ci = io::connection_information;
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, ConnectionIndex) ==
              ci::kConnectionIndex);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, DeviceDescriptor) ==
              ci::kDeviceDescriptor);
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);

// The _EX_V2 request exists from Windows 8 on; the headers declare it only
// for builds that target it.
#ifdef IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2
namespace v2 = io::connection_information_v2;
static_assert(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2 ==
              io::kGetNodeConnectionInformationExV2);
static_assert(sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2) == v2::kSize);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX_V2, Length) == v2::kLength);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX_V2, SupportedUsbProtocols) ==
              v2::kSupportedUsbProtocols);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX_V2, Flags) == v2::kFlags);
#endif
#ifdef IOCTL_USB_GET_HUB_INFORMATION_EX
namespace hx = io::hub_information_ex;
static_assert(IOCTL_USB_GET_HUB_INFORMATION_EX == io::kGetHubInformationEx);
static_assert(sizeof(USB_HUB_INFORMATION_EX) == hx::kSize);
static_assert(offsetof(USB_HUB_INFORMATION_EX, HubType) == hx::kHubType);
static_assert(offsetof(USB_HUB_INFORMATION_EX, HighestPortNumber) == hx::kHighestPortNumber);
static_assert(offsetof(USB_HUB_INFORMATION_EX, u.Usb30HubDescriptor) == hx::kHubDescriptor);
static_assert(sizeof(USB_30_HUB_DESCRIPTOR) == hx::kUsb30HubDescriptorSize);
static_assert(Usb30Hub == hx::kUsb30Hub && Usb20Hub == hx::kUsb20Hub &&
              UsbRootHub == hx::kUsbRootHub);
#endif
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, CurrentConfigurationValue) ==
              ci::kCurrentConfigurationValue);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, Speed) == ci::kSpeed);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, DeviceIsHub) == ci::kDeviceIsHub);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, DeviceAddress) == ci::kDeviceAddress);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, NumberOfOpenPipes) ==
              ci::kNumberOfOpenPipes);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, ConnectionStatus) ==
              ci::kConnectionStatus);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, PipeList) == ci::kPipeList);  // 35
static_assert(sizeof(USB_PIPE_INFO) == ci::kPipeInfoSize);                               // 11

namespace dr = io::descriptor_request;
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, ConnectionIndex) == dr::kConnectionIndex);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, SetupPacket.bmRequest) == dr::kBmRequest);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, SetupPacket.bRequest) == dr::kBRequest);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, SetupPacket.wValue) == dr::kWValue);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, SetupPacket.wIndex) == dr::kWIndex);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, SetupPacket.wLength) == dr::kWLength);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, Data) == dr::kData);  // 12

static_assert(NoDeviceConnected == io::kNoDeviceConnected);
static_assert(DeviceConnected == io::kDeviceConnected);
static_assert(UsbLowSpeed == io::kSpeedLow && UsbFullSpeed == io::kSpeedFull &&
              UsbHighSpeed == io::kSpeedHigh && UsbSuperSpeed == io::kSpeedSuper);

// bmRequestType of a standard GET_DESCRIPTOR to the device (USB 2.0 §9.3.1,
// 0x80), or 0, which the hub driver fills in as 0x80.
bool isStandardDeviceRequest(std::uint8_t bmRequest) {
    return bmRequest == 0x00 || bmRequest == 0x80;
}

}  // namespace

WindowsPlatformBackend::WindowsPlatformBackend(WindowsApi api, std::chrono::milliseconds timeout)
    : api_(std::move(api)), timeout_(timeout) {}

WindowsPlatformBackend::~WindowsPlatformBackend() {
    for (const auto& [id, handle] : open_) {
        (void)api_.closeHandle(handle);
    }
}

WnResult WindowsPlatformBackend::open(std::u16string_view path, PlatformHandle& handle) {
    const std::wstring text(path.begin(), path.end());  // UTF-16 either way
    const HANDLE device = api_.createFile(text.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE || device == nullptr) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            std::lock_guard<std::mutex> lock(mutex_);
            accessDenied_ = true;
        }
        return error != 0 ? error : wn_error::kInvalidFunction;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    handle = nextHandle_++;
    open_.emplace(handle, device);
    return wn_error::kSuccess;
}

bool WindowsPlatformBackend::accessWasDenied() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accessDenied_;
}

void WindowsPlatformBackend::close(PlatformHandle handle) {
    HANDLE device = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = open_.find(handle);
        if (found == open_.end()) {
            return;
        }
        device = found->second;
        open_.erase(found);
    }
    (void)api_.closeHandle(device);  // a failure to close is not reported
}

HANDLE WindowsPlatformBackend::handleOf(PlatformHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = open_.find(handle);
    return found == open_.end() ? INVALID_HANDLE_VALUE : found->second;
}

WnResult WindowsPlatformBackend::request(PlatformHandle handle, std::uint32_t controlCode,
                                         std::span<std::uint8_t> buffer) {
    const HANDLE device = handleOf(handle);
    if (device == INVALID_HANDLE_VALUE) {
        return ERROR_INVALID_HANDLE;
    }
    if (buffer.size() > MAXDWORD) {
        return ERROR_INVALID_PARAMETER;
    }
    if (controlCode == io::kGetDescriptorFromNodeConnection &&
        !isStandardDeviceRequest(io::get8(buffer, io::descriptor_request::kBmRequest))) {
        // The hub driver sends every descriptor request as a standard one to
        // the device, whatever bmRequest says: a class request (a hub's own
        // descriptor, 0xA0) or one to an interface (the HID report
        // descriptor, 0x81) would be answered as the wrong request.
        return wn_error::kNotSupported;
    }
    const auto size = static_cast<DWORD>(buffer.size());
    // Hubs and controllers are opened without FILE_FLAG_OVERLAPPED, so the
    // call is synchronous: it returns when the hub driver has ended the
    // request, and an OVERLAPPED event would never be signalled. How long a
    // request may take is the driver's own limit.
    DWORD returned = 0;
    if (!api_.deviceIoControl(device, controlCode, buffer.data(), size, buffer.data(), size,
                              &returned, nullptr)) {
        const DWORD error = ::GetLastError();
        return error != 0 ? error : wn_error::kInvalidFunction;
    }
    if (controlCode == io::kGetDescriptorFromNodeConnection &&
        buffer.size() >= io::descriptor_request::kHeaderSize) {
        // The header and the bytes the device sent: their number goes on in
        // wLength, so that a short answer is not read as data padded with zeros.
        namespace dr = io::descriptor_request;
        const DWORD data = returned > dr::kHeaderSize ? returned - DWORD{dr::kHeaderSize} : 0;
        io::put16(
            buffer, dr::kWLength,
            static_cast<std::uint16_t>(std::min<DWORD>(data, io::get16(buffer, dr::kWLength))));
    }
    return wn_error::kSuccess;  // the answer is in the buffer
}

}  // namespace kavrolen::windows
