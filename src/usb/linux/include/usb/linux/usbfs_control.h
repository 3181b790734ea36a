// SPDX-License-Identifier: Apache-2.0
// The one kind of request the Linux backend sends to a device: a
// GET_DESCRIPTOR control transfer through the device's usbfs node (standard,
// or the HID and hub classes' own descriptor reads).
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

    // Sends GET_DESCRIPTOR (bRequest 6, bmRequestType as
    // getDescriptorRequestType gives it for wValue) with the given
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

// The bmRequestType of a GET_DESCRIPTOR for descriptor type wValue >> 8:
// 0x81 (standard, to the interface in wIndex) for a HID report descriptor
// (HID 1.11 §7.1.1), 0xA0 (class, to the device) for a hub's descriptor
// (USB 2.0 §11.24.2.5, USB 3.2 §10.16.2.4), otherwise 0x80 (standard, to the
// device; USB 2.0 §9.4.3).
std::uint8_t getDescriptorRequestType(std::uint16_t wValue);

// The live usbfs of the running kernel.
std::shared_ptr<UsbfsControl> makeUsbfsControl();

}  // namespace kavrolen
