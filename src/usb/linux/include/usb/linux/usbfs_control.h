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
#include <optional>
#include <string>
#include <vector>

namespace kavrolen {

// An open usbfs node.
class UsbfsDevice {
public:
    virtual ~UsbfsDevice() = default;

    // Sends GET_DESCRIPTOR (bRequest 6, bmRequestType as
    // getDescriptorRequestType gives it for wValue) with the given wValue,
    // wIndex and wLength, waiting at most `timeout`. Returns 0 with the bytes
    // the device sent in `data`, or the transfer's errno value.
    virtual int getDescriptor(std::uint16_t wValue, std::uint16_t wIndex, std::uint16_t wLength,
                              std::chrono::milliseconds timeout,
                              std::vector<std::uint8_t>& data) = 0;

    // 0 while the device is attached; an errno value (ENODEV) once it has
    // gone. Nothing is sent to the device.
    virtual int connected() = 0;
};

// Who the device behind an open node is.
struct UsbfsIdentity {
    // From the node's device number, when the node is a usbfs one.
    std::optional<unsigned> busNumber;
    std::optional<unsigned> deviceNumber;
    // What reading the node gives: the device descriptor and the
    // configuration sets, as the kernel keeps them (the bytes of sysfs's
    // "descriptors"); none when the node cannot tell.
    std::optional<std::vector<std::uint8_t>> descriptors;
};

class UsbfsControl {
public:
    virtual ~UsbfsControl() = default;

    // Opens the node for control transfers. Returns 0 with the open node in
    // `device` and who it is in `identity`, or the open's errno value.
    virtual int open(const std::string& node, std::unique_ptr<UsbfsDevice>& device,
                     UsbfsIdentity& identity) = 0;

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

// The bus and device number of a usbfs node from its character device
// number, as the live open finds them: major 189 (USB_DEVICE_MAJOR), minor
// (bus - 1) * 128 + (devnum - 1). A node of any other major is left unknown.
void identifyUsbfsNode(unsigned major, unsigned minor, UsbfsIdentity& identity);

// The live usbfs of the running kernel.
std::shared_ptr<UsbfsControl> makeUsbfsControl();

}  // namespace kavrolen
