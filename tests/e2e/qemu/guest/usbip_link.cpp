// SPDX-License-Identifier: Apache-2.0
// usbip-link: plugs the gadget of a virtual USB device controller (usbip-vudc)
// into a port of the virtual host controller (vhci-hcd) of the same kernel.
//
//   usbip-link VUDC-DEVICE-DIR VHCI-DEVICE-DIR PORT
//
// e.g. usbip-link /sys/devices/platform/usbip-vudc.0 /sys/devices/platform/vhci_hcd.0 0
//
// The two ends of one connected stream socket pair go to the device side
// (its usbip_sockfd attribute) and to the host side (its attach attribute,
// with the port, a device id and high speed); the kernel keeps both ends, so
// the program exits once both are handed over. The device side takes the
// socket only while a gadget is bound and connected (for a UVC gadget: after
// its video node was opened and its setup events subscribed).
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// USB_SPEED_HIGH of the kernel's enum usb_device_speed: the device controller
// emulates a high-speed device.
constexpr int kHighSpeed = 3;

bool writeAttribute(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "usbip-link: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = std::fputs(text.c_str(), file) >= 0;
    // The attribute's store runs when the buffer is flushed.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "usbip-link: writing '%s' to %s: %s\n", text.c_str(), path.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: usbip-link VUDC-DEVICE-DIR VHCI-DEVICE-DIR PORT\n");
        return 2;
    }
    const std::string deviceSide = argv[1];
    const std::string hostSide = argv[2];
    char* end = nullptr;
    const long port = std::strtol(argv[3], &end, 10);
    if (*argv[3] == '\0' || *end != '\0' || port < 0 || port > 255) {
        std::fprintf(stderr, "usbip-link: not a port number: %s\n", argv[3]);
        return 2;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        std::perror("usbip-link: socketpair");
        return 1;
    }
    if (!writeAttribute(deviceSide + "/usbip_sockfd", std::to_string(ends[0]))) {
        return 1;
    }
    // The device id names the remote bus and device for usbip's own tools;
    // nothing here reads it.
    const long deviceId = (1L << 16) | (port + 1);
    const std::string attach = std::to_string(port) + " " + std::to_string(ends[1]) + " " +
                               std::to_string(deviceId) + " " + std::to_string(kHighSpeed);
    if (!writeAttribute(hostSide + "/attach", attach)) {
        writeAttribute(deviceSide + "/usbip_sockfd", "-1");
        return 1;
    }
    ::close(ends[0]);
    ::close(ends[1]);
    return 0;
}
