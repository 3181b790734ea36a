// SPDX-License-Identifier: Apache-2.0
#include "usb/seam/wn_device.h"

#include <cstdint>
#include <mutex>

#include "usb/seam/usb_ioctl.h"

namespace kavrolen {
namespace {

std::mutex& backendMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<PlatformBackend>& backendSlot() {
    static std::shared_ptr<PlatformBackend> backend;
    return backend;
}

}  // namespace

PlatformBackend* platformBackend() {
    std::lock_guard<std::mutex> lock(backendMutex());
    return backendSlot().get();
}

void setPlatformBackend(std::shared_ptr<PlatformBackend> backend) {
    std::lock_guard<std::mutex> lock(backendMutex());
    backendSlot() = std::move(backend);
}

ScopedPlatformBackend::ScopedPlatformBackend(std::shared_ptr<PlatformBackend> backend) {
    std::lock_guard<std::mutex> lock(backendMutex());
    previous_ = std::move(backendSlot());
    backendSlot() = std::move(backend);
}

ScopedPlatformBackend::~ScopedPlatformBackend() {
    std::lock_guard<std::mutex> lock(backendMutex());
    backendSlot() = std::move(previous_);
}

WnDevice::~WnDevice() {
    close();
}

WnResult WnDevice::open(std::u16string_view path) {
    if (handle_) {
        return wn_error::kNotSupported;
    }
    PlatformBackend* backend = fixedBackend_ != nullptr ? fixedBackend_ : platformBackend();
    if (backend == nullptr) {
        return wn_error::kNotSupported;
    }
    PlatformHandle handle = 0;
    const WnResult opened = backend->open(path, handle);
    if (opened != wn_error::kSuccess) {
        return opened;
    }
    const WnResult created = completion_.create();
    if (created != wn_error::kSuccess) {
        backend->close(handle);
        return created;
    }
    handle_ = handle;
    backend_ = backend;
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
    const WnResult issued = backend_->request(*handle_, controlCode, buffer, completion_);
    if (issued != wn_error::kSuccess) {
        return issued;
    }
    switch (completion_.wait(backend_->requestTimeout())) {
        case WnEvent::WaitOutcome::Signalled:
            return wn_error::kSuccess;
        case WnEvent::WaitOutcome::TimedOut:
            return wn_error::kTimeout;
        case WnEvent::WaitOutcome::Failed:
            return completion_.lastError();
        case WnEvent::WaitOutcome::Unexpected:
            return wn_error::kInvalidFunction;
    }
    return wn_error::kInvalidFunction;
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
        backend_ = nullptr;
    }
}

}  // namespace kavrolen
