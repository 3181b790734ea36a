// SPDX-License-Identifier: Apache-2.0
// The one kind of request the Linux backend sends to a device: a standard
// GET_DESCRIPTOR control transfer through the device's usbfs node.
//
// Nothing else can be expressed here on purpose: the backend never claims an
// interface, resets or configures a device. Tests answer the interface
// without a kernel.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavrolen {

class UsbfsControl {
public:
    virtual ~UsbfsControl() = default;

    // Sends GET_DESCRIPTOR (bmRequestType 0x80, bRequest 6; 0x81, to the
    // interface in wIndex, for a HID report descriptor, wValue 0x22xx) with the given
    // wValue, wIndex and wLength to the device whose node is `node`, waiting
    // at most `timeout`. Returns 0 with the bytes the device sent in `data`,
    // or an errno value (from opening the node or from the transfer).
    virtual int getDescriptor(const std::string& node, std::uint16_t wValue, std::uint16_t wIndex,
                              std::uint16_t wLength, std::chrono::milliseconds timeout,
                              std::vector<std::uint8_t>& data) = 0;

    // 0 when the node may be opened for reading and writing, which control
    // transfers need; otherwise an errno value.
    virtual int checkAccess(const std::string& node) = 0;
};

// The live usbfs of the running kernel.
std::shared_ptr<UsbfsControl> makeUsbfsControl();

}  // namespace kavrolen
