// SPDX-License-Identifier: Apache-2.0
#include "usb/seam/wn_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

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

WnHandle::~WnHandle() {
    close();
}

void WnHandle::close() {
    if (fd_ >= 0) {
        (void)::close(fd_);
        fd_ = -1;
    }
}

void WnHandle::adopt(int fd) {
    close();
    fd_ = fd;
}

WnResult WnEvent::create() {
    close();
    // A semaphore-mode eventfd gives up its signal to the one wait that reads
    // it, which is what an auto-reset event does.
    const int flags = EFD_CLOEXEC | EFD_NONBLOCK | (manualReset_ ? 0 : EFD_SEMAPHORE);
    const int fd = ::eventfd(0, flags);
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
    (void)!::write(fd(), &one, sizeof one);
}

WnEvent::WaitOutcome WnEvent::wait(std::chrono::milliseconds timeout) {
    if (!valid()) {
        lastError_ = wn_error::kInvalidHandle;
        return WaitOutcome::Failed;
    }
    pollfd p{fd(), POLLIN, 0};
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
        (void)!::read(fd(), &value, sizeof value);
    }
    return WaitOutcome::Signalled;
}

WnDevice::~WnDevice() {
    close();
}

WnResult WnDevice::open(std::u16string_view path) {
    if (handle_) {
        return wn_error::kNotSupported;
    }
    PlatformBackend* backend = platformBackend();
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
    return wn_error::kSuccess;
}

WnResult WnDevice::request(std::uint32_t controlCode, std::span<std::uint8_t> buffer) {
    if (!handle_) {
        return wn_error::kNotSupported;
    }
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
    }
    return wn_error::kInvalidFunction;
}

WnResult WnDevice::nodeIdentity(std::uint32_t port, NodeIdentity& identity) {
    if (!handle_) {
        return wn_error::kNotSupported;
    }
    return backend_->nodeIdentity(*handle_, port, identity);
}

void WnDevice::close() {
    if (handle_) {
        backend_->close(*handle_);
        handle_.reset();
        backend_ = nullptr;
    }
}

}  // namespace kavrolen
