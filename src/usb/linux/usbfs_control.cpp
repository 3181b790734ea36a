// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/usbfs_control.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "usb/linux/sysfs_text.h"

namespace kavrolen {

std::uint8_t getDescriptorRequestType(std::uint16_t wValue) {
    switch (wValue >> 8) {
        case 0x22:  // HID report descriptor, to the interface in wIndex
            return 0x81;
        case 0x29:  // hub descriptor
        case 0x2A:  // SuperSpeed hub descriptor
            return 0xA0;
        default:
            return 0x80;
    }
}

namespace {

// The character device major number of usbfs nodes (USB_DEVICE_MAJOR); the
// minor number is (bus - 1) * 128 + (address - 1).
constexpr unsigned kUsbDeviceMajor = 189;

class LiveUsbfsDevice : public UsbfsDevice {
public:
    explicit LiveUsbfsDevice(int fd) : fd_(fd) {}
    ~LiveUsbfsDevice() override { ::close(fd_); }
    LiveUsbfsDevice(const LiveUsbfsDevice&) = delete;
    LiveUsbfsDevice& operator=(const LiveUsbfsDevice&) = delete;

    int getDescriptor(std::uint16_t wValue, std::uint16_t wIndex, std::uint16_t wLength,
                      std::chrono::milliseconds timeout, std::vector<std::uint8_t>& data) override {
        data.assign(wLength, 0);
        usbdevfs_ctrltransfer transfer{};
        transfer.bRequestType = getDescriptorRequestType(wValue);
        transfer.bRequest = 6;  // GET_DESCRIPTOR
        transfer.wValue = wValue;
        transfer.wIndex = wIndex;
        transfer.wLength = wLength;
        transfer.timeout = static_cast<std::uint32_t>(timeout.count());
        transfer.data = data.data();
        int received;
        do {
            received = ::ioctl(fd_, USBDEVFS_CONTROL, &transfer);
        } while (received < 0 && errno == EINTR);
        if (received < 0) {
            const int error = errno;
            data.clear();
            return error;
        }
        data.resize(static_cast<std::size_t>(received));
        return 0;
    }

    int connected() override {
        // Answered by usbfs itself, which refuses every request of a node
        // whose device has gone.
        usbdevfs_connectinfo info{};
        return ::ioctl(fd_, USBDEVFS_CONNECTINFO, &info) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

class LiveUsbfsControl : public UsbfsControl {
public:
    int open(const std::string& node, std::unique_ptr<UsbfsDevice>& device,
             UsbfsIdentity& identity) override {
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        auto opened = std::make_unique<LiveUsbfsDevice>(fd);
        identity = UsbfsIdentity{};
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) {
            identifyUsbfsNode(::major(st.st_rdev), ::minor(st.st_rdev), identity);
        }
        // usbfs gives everything in one read; a short read ends it.
        std::vector<std::uint8_t> bytes(4096);
        std::size_t size = 0;
        while (size < sysfs::kDescriptorsLimit) {
            if (size == bytes.size()) {
                bytes.resize(std::min(size * 2, sysfs::kDescriptorsLimit));
            }
            const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return errno;  // ENODEV: the device is gone
            }
            size += static_cast<std::size_t>(n);
            if (n == 0 || size < bytes.size()) {
                break;
            }
        }
        bytes.resize(size);
        identity.descriptors = std::move(bytes);
        device = std::move(opened);
        return 0;
    }

    int checkAccess(const std::string& node) override {
        return ::faccessat(AT_FDCWD, node.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
};

}  // namespace

void identifyUsbfsNode(unsigned major, unsigned minor, UsbfsIdentity& identity) {
    if (major != kUsbDeviceMajor) {
        return;
    }
    identity.busNumber = minor / 128 + 1;
    identity.deviceNumber = minor % 128 + 1;
}

std::shared_ptr<UsbfsControl> makeUsbfsControl() {
    return std::make_shared<LiveUsbfsControl>();
}

}  // namespace kavrolen
