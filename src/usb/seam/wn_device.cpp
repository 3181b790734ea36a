// SPDX-License-Identifier: Apache-2.0
#include "usb/seam/wn_device.h"

#include <cstdint>
#include <thread>

#include "usb/seam/usb_ioctl.h"

namespace kavrolen {

WnDevice::~WnDevice() {
    close();
}

WnResult WnDevice::open(std::u16string_view path) {
    if (handle_) {
        return wn_error::kNotSupported;
    }
    if (backend_ == nullptr) {
        return wn_error::kNotSupported;
    }
    PlatformHandle handle = 0;
    const WnResult opened = backend_->open(path, handle);
    if (opened != wn_error::kSuccess) {
        return opened;
    }
    handle_ = handle;
    path_ = path;
    return wn_error::kSuccess;
}

WnResult WnDevice::request(std::uint32_t controlCode, std::span<std::uint8_t> buffer) {
    if (!handle_) {
        return wn_error::kNotSupported;
    }
    // A request that reaches the device on a port, rather than one the hub
    // driver answers itself.
    const bool toDevice = controlCode == usb_ioctl::kGetDescriptorFromNodeConnection &&
                          buffer.size() >= usb_ioctl::descriptor_request::kHeaderSize;
    const std::uint32_t port =
        toDevice ? usb_ioctl::get32(buffer, usb_ioctl::descriptor_request::kConnectionIndex) : 0;
    TimedOutDevices& timedOut = backend_->timedOutDevices();
    if (toDevice && timedOut.contains(path_, port)) {
        return wn_error::kTimeout;
    }
    const WnResult result = issue(controlCode, buffer);
    if (toDevice && result == wn_error::kTimeout) {
        timedOut.add(path_, port);
    }
    return result;
}

WnResult WnDevice::issue(std::uint32_t controlCode, std::span<std::uint8_t> buffer) {
    const WnResult result = backend_->request(*handle_, controlCode, buffer);
    if (result == kRequestNeverCompletes) {
        std::this_thread::sleep_for(backend_->requestTimeout());
        return wn_error::kTimeout;
    }
    return result;
}

WnResult WnDevice::nodeIdentity(std::uint32_t port, IdentityParts parts, NodeIdentity& identity) {
    if (!handle_) {
        return wn_error::kNotSupported;
    }
    return backend_->nodeIdentity(*handle_, port, parts, identity);
}

void WnDevice::close() {
    if (handle_) {
        backend_->close(*handle_);
        handle_.reset();
    }
}

}  // namespace kavrolen
