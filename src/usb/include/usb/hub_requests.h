// SPDX-License-Identifier: Apache-2.0
// The hub and host-controller driver requests, each issued through an open
// WnDevice. Every wrapper sizes and zero-fills its own request buffer, returns
// the first failing step's code unchanged (0 for success) and leaves the
// caller's output as it was on failure, unless its comment says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "report/device_snapshot.h"
#include "usb/seam/hub_driver_backend.h"
#include "usb/seam/wn_device.h"
#include "usb/seam/wn_error.h"

namespace kavrolen {

// The parts of the hub's node information that the walk reads.
struct NodeInformation {
    std::uint8_t bNumberOfPorts = 0;
    // The hub descriptor: bDescriptorLength bytes, never more than the
    // structure's 71 bytes of room.
    std::vector<std::uint8_t> hubDescriptor;
};

// The port state as the snapshot keeps it.
ConnectionSummary connectionSummaryOf(const PortConnection& connection);

// Names, in two passes: the first learns the size of the whole structure, the
// second fetches the name. A name longer than 1023 UTF-16 units is cut to 1023.

// The driver key of the host controller's device node.
WnResult getHcdDriverKeyName(WnDevice& controller, std::u16string& driverKey);
// The name of the controller's root hub (without the "\\.\" prefix).
WnResult getRootHubName(WnDevice& controller, std::u16string& name);
// The name of the hub attached to a port of `hub` (1-based port number).
WnResult getNodeConnectionName(WnDevice& hub, std::uint32_t port, std::u16string& name);
// The driver key of the device node of whatever is attached to the port.
WnResult getNodeConnectionDriverKeyName(WnDevice& hub, std::uint32_t port,
                                        std::u16string& driverKey);

// The hub's node information (bNumberOfPorts of its hub descriptor).
WnResult getNodeInformation(WnDevice& hub, NodeInformation& information);

// The connection information of one port. Where it says High for a device
// of USB 3.0 or later (bcdUSB 0x0300 and up), the port is asked again with
// the _EX_V2 request (superSpeedOf).
// With `withPipes`, the open pipes are those of the pipe list, at most
// NumberOfOpenPipes of them, without the empty entries at its end; else
// `pipes` stays empty (the walk and the reports do not read them).
WnResult getNodeConnectionInformationEx(WnDevice& hub, std::uint32_t port,
                                        PortConnection& information, bool withPipes = false);

// The speed of a connected device once the _EX_V2 request has been heard:
// kSpeedSuper when its flags say SuperSpeed or SuperSpeedPlus (the speed
// values end at SuperSpeed), else `speed` as the _EX request gave it. A hub
// driver without _EX_V2 (before Windows 8) or a backend that does not know it
// leaves the speed as it was. `deviceDescriptor` is the connection's 18 bytes.
std::uint8_t superSpeedOf(WnDevice& hub, std::uint32_t port, std::uint8_t speed,
                          std::span<const std::uint8_t> deviceDescriptor);

// The whole descriptor set of configuration `index`, in two passes: the
// 9-byte header gives wTotalLength, which is stored in `length` as soon as the
// first pass succeeds (so a failed second pass leaves `length` set and `data`
// alone); then wTotalLength bytes are asked for, and `data` gets the bytes
// the device sent (the count the backend leaves in wLength): a set that came
// short stays short, its missing bytes never read as zeros.
WnResult getConfigurationDescriptor(WnDevice& hub, std::uint32_t port, std::uint8_t index,
                                    std::optional<std::vector<std::uint8_t>>& data,
                                    std::uint32_t& length);
// The same for other speed configuration `index`.
WnResult getOtherSpeedConfigurationDescriptor(WnDevice& hub, std::uint32_t port, std::uint8_t index,
                                              std::optional<std::vector<std::uint8_t>>& data,
                                              std::uint32_t& length);

// The BOS descriptor set (USB 3.2 §9.6.2) in the same two passes: its 5-byte
// header gives wTotalLength, then wTotalLength bytes are asked for; `data`
// gets what came.
WnResult getBosDescriptor(WnDevice& hub, std::uint32_t port,
                          std::optional<std::vector<std::uint8_t>>& data, std::uint32_t& length);

// The 10-byte device qualifier descriptor; 24 when its bLength is not 10 or
// fewer than 10 bytes came.
WnResult getDeviceQualifierDescriptor(WnDevice& hub, std::uint32_t port,
                                      std::array<std::uint8_t, 10>& qualifier);

// The string descriptor of `entry.index` in language `entry.languageId`: sets
// the entry's bLength, bDescriptorType and text. 24 when the returned bLength
// is 0 or 1 (no room for bString); the entry then gets no text. When the
// request fails and `refused` is given, it receives the index, the language,
// the code and (for 24) the answer's bLength and bDescriptorType.
WnResult getStringDescriptor(WnDevice& hub, std::uint32_t port, StringDescriptorEntry& entry,
                             RefusedStringEntry* refused = nullptr);

// The HID report descriptor of interface `interfaceNumber`: the class
// GET_DESCRIPTOR(Report) of HID 1.11 §7.1.1 (bmRequestType 0x81, wValue
// 0x2200, wIndex the interface), `length` bytes (the HID descriptor's
// wDescriptorLength). Bytes that the device does not deliver read as zero.
WnResult getHidReportDescriptor(WnDevice& hub, std::uint32_t port, std::uint8_t interfaceNumber,
                                std::uint16_t length, std::vector<std::uint8_t>& data);

// A USB 3 hub's own SuperSpeed hub descriptor (USB 3.2 §10.16.2.4) as the hub
// driver read it: the Usb30HubDescriptor of IOCTL_USB_GET_HUB_INFORMATION_EX,
// sent to the hub itself (Windows 8 and later; the other backends fail it
// with 1). `data` gets its first bLength bytes, at most 12; 50 when the hub
// driver says the hub is no USB 3 hub, 24 when bLength is 0 or 1.
WnResult getSuperSpeedHubDescriptor(WnDevice& hub, std::vector<std::uint8_t>& data);

// A hub's own descriptor, asked of the hub at `port` with the class-specific
// GET_DESCRIPTOR (bmRequestType 0xA0, wIndex 0): wValue 0x2A00 and wLength 12
// for a SuperSpeed hub (USB 3.2 §10.16.2.4), else 0x2900 and wLength 71, room
// for 255 ports (USB 2.0 §11.24.2.5). `data` gets the first bLength bytes of
// what came back (at most what came); 24 when bLength is 0 or 1.
WnResult getHubDescriptor(WnDevice& hub, std::uint32_t port, bool superSpeed,
                          std::vector<std::uint8_t>& data);

}  // namespace kavrolen
