// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/usbfs_control.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kavrolen {
namespace {

constexpr std::uint16_t kHidReportDescriptorType = 0x22;

class LiveUsbfsControl : public UsbfsControl {
public:
    int getDescriptor(const std::string& node, std::uint16_t wValue, std::uint16_t wIndex,
                      std::uint16_t wLength, std::chrono::milliseconds timeout,
                      std::vector<std::uint8_t>& data) override {
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        data.assign(wLength, 0);
        usbdevfs_ctrltransfer transfer{};
        // Device to host, standard, to the device; the HID report descriptor
        // is asked of the interface in wIndex (HID 1.11 §7.1.1).
        transfer.bRequestType = (wValue >> 8) == kHidReportDescriptorType ? 0x81 : 0x80;
        transfer.bRequest = 6;  // GET_DESCRIPTOR
        transfer.wValue = wValue;
        transfer.wIndex = wIndex;
        transfer.wLength = wLength;
        transfer.timeout = static_cast<std::uint32_t>(timeout.count());
        transfer.data = data.data();
        int received;
        do {
            received = ::ioctl(fd, USBDEVFS_CONTROL, &transfer);
        } while (received < 0 && errno == EINTR);
        const int error = received < 0 ? errno : 0;
        ::close(fd);
        if (error != 0) {
            data.clear();
            return error;
        }
        data.resize(static_cast<std::size_t>(received));
        return 0;
    }

    int checkAccess(const std::string& node) override {
        return ::faccessat(AT_FDCWD, node.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
};

}  // namespace

std::shared_ptr<UsbfsControl> makeUsbfsControl() {
    return std::make_shared<LiveUsbfsControl>();
}

}  // namespace kavrolen
