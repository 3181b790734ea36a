// SPDX-License-Identifier: Apache-2.0
// The hub and host-controller driver requests that travel through the seam:
// their control codes and the byte layouts of the structures they exchange.
//
// The layouts are those of the published hub driver interface (packed, little
// endian). They are given as offsets into a byte buffer rather than as C
// structures so that reading and writing them never depends on alignment or
// on the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavrolen::usb_ioctl {

// Control codes.
inline constexpr std::uint32_t kGetHcdDriverKeyName = 0x220424;
inline constexpr std::uint32_t kGetRootHubName = 0x220408;
inline constexpr std::uint32_t kGetNodeInformation = 0x220408;  // same value, sent to a hub
inline constexpr std::uint32_t kGetNodeConnectionName = 0x220414;
inline constexpr std::uint32_t kGetNodeConnectionDriverKeyName = 0x220420;
inline constexpr std::uint32_t kGetNodeConnectionInformationEx = 0x220448;
inline constexpr std::uint32_t kGetDescriptorFromNodeConnection = 0x220410;
// Windows 8 and later; an older hub driver fails it (ERROR_INVALID_FUNCTION).
inline constexpr std::uint32_t kGetNodeConnectionInformationExV2 = 0x22045C;
// Windows 8 and later, sent to a hub: USB_HUB_INFORMATION_EX.
inline constexpr std::uint32_t kGetHubInformationEx = 0x220454;

// USB_HCD_DRIVERKEY_NAME and USB_ROOT_HUB_NAME: ULONG ActualLength, then the
// zero-terminated UTF-16 name.
namespace controller_name {
inline constexpr std::size_t kActualLength = 0;
inline constexpr std::size_t kName = 4;
inline constexpr std::size_t kFirstPassSize = 6;
}  // namespace controller_name

// USB_NODE_CONNECTION_NAME and USB_NODE_CONNECTION_DRIVERKEY_NAME: ULONG
// ConnectionIndex, ULONG ActualLength, then the zero-terminated UTF-16 name.
namespace connection_name {
inline constexpr std::size_t kConnectionIndex = 0;
inline constexpr std::size_t kActualLength = 4;
inline constexpr std::size_t kName = 8;
inline constexpr std::size_t kFirstPassSize = 10;
}  // namespace connection_name

// USB_NODE_INFORMATION (76 bytes): NodeType (ULONG, 0 = UsbHub), then
// USB_HUB_INFORMATION: the 71-byte USB_HUB_DESCRIPTOR and HubIsBusPowered.
namespace node_information {
inline constexpr std::size_t kSize = 76;
inline constexpr std::size_t kNodeType = 0;
inline constexpr std::size_t kHubDescriptor = 4;
inline constexpr std::size_t kDescriptorLength = 4;    // bDescriptorLength
inline constexpr std::size_t kDescriptorType = 5;      // bDescriptorType
inline constexpr std::size_t kNumberOfPorts = 6;       // bNumberOfPorts
inline constexpr std::size_t kHubCharacteristics = 7;  // wHubCharacteristics
inline constexpr std::size_t kPowerOnToPowerGood = 9;
inline constexpr std::size_t kHubControlCurrent = 10;
inline constexpr std::size_t kRemoveAndPowerMask = 11;  // 64 bytes
inline constexpr std::size_t kHubIsBusPowered = 75;
// The room for the hub descriptor: a longer one is cut to it.
inline constexpr std::size_t kHubDescriptorSize = kHubIsBusPowered - kHubDescriptor;
static_assert(kHubDescriptorSize == 71);
}  // namespace node_information

// USB_HUB_INFORMATION_EX (77 bytes): USB_HUB_TYPE HubType (ULONG), USHORT
// HighestPortNumber, then the hub's descriptor: a USB_HUB_DESCRIPTOR (71
// bytes) or, for a USB 3 hub, the USB_30_HUB_DESCRIPTOR (12 bytes, the
// SuperSpeed hub descriptor of USB 3.2 §10.16.2.4) the hub sent.
namespace hub_information_ex {
inline constexpr std::size_t kHubType = 0;
inline constexpr std::size_t kHighestPortNumber = 4;
inline constexpr std::size_t kHubDescriptor = 6;
inline constexpr std::size_t kSize = 77;
inline constexpr std::size_t kUsb30HubDescriptorSize = 12;
// HubType values.
inline constexpr std::uint32_t kUsbRootHub = 1;
inline constexpr std::uint32_t kUsb20Hub = 2;
inline constexpr std::uint32_t kUsb30Hub = 3;
}  // namespace hub_information_ex

// USB_NODE_CONNECTION_INFORMATION_EX with room for 30 USB_PIPE_INFO entries
// (each a 7-byte endpoint descriptor and a ULONG ScheduleOffset): 365 bytes.
namespace connection_information {
inline constexpr std::size_t kConnectionIndex = 0;   // ULONG
inline constexpr std::size_t kDeviceDescriptor = 4;  // 18 bytes
inline constexpr std::size_t kCurrentConfigurationValue = 22;
inline constexpr std::size_t kSpeed = 23;
inline constexpr std::size_t kDeviceIsHub = 24;
inline constexpr std::size_t kDeviceAddress = 25;      // USHORT
inline constexpr std::size_t kNumberOfOpenPipes = 27;  // ULONG
inline constexpr std::size_t kConnectionStatus = 31;   // ULONG
inline constexpr std::size_t kPipeList = 35;
inline constexpr std::size_t kPipeInfoSize = 11;
inline constexpr std::size_t kPipeCount = 30;
inline constexpr std::size_t kSize = kPipeList + kPipeCount * kPipeInfoSize;  // 365
static_assert(kSize == 365);
}  // namespace connection_information

// USB_NODE_CONNECTION_INFORMATION_EX_V2 (16 bytes): ULONG ConnectionIndex,
// ULONG Length (the structure's size), USB_PROTOCOLS SupportedUsbProtocols
// (the protocols the caller knows), and the flags the hub driver answers. The
// Speed of USB_NODE_CONNECTION_INFORMATION_EX stops at UsbHighSpeed; only
// these flags tell a SuperSpeed link.
namespace connection_information_v2 {
inline constexpr std::size_t kConnectionIndex = 0;
inline constexpr std::size_t kLength = 4;
inline constexpr std::size_t kSupportedUsbProtocols = 8;
inline constexpr std::size_t kFlags = 12;
inline constexpr std::size_t kSize = 16;
// SupportedUsbProtocols bits.
inline constexpr std::uint32_t kUsb110 = 1u << 0;
inline constexpr std::uint32_t kUsb200 = 1u << 1;
inline constexpr std::uint32_t kUsb300 = 1u << 2;
// Flags bits.
inline constexpr std::uint32_t kOperatingAtSuperSpeedOrHigher = 1u << 0;
inline constexpr std::uint32_t kSuperSpeedCapableOrHigher = 1u << 1;
inline constexpr std::uint32_t kOperatingAtSuperSpeedPlusOrHigher = 1u << 2;
inline constexpr std::uint32_t kSuperSpeedPlusCapableOrHigher = 1u << 3;
}  // namespace connection_information_v2

// USB_DESCRIPTOR_REQUEST: ULONG ConnectionIndex, the 8-byte setup packet,
// then the data area. Once a request has succeeded, its wLength holds the
// number of data bytes the device sent (a backend writes it there: the hub
// driver gives the count as DeviceIoControl's returned length); the bytes
// after them are not the device's.
namespace descriptor_request {
inline constexpr std::size_t kConnectionIndex = 0;
inline constexpr std::size_t kBmRequest = 4;
inline constexpr std::size_t kBRequest = 5;
inline constexpr std::size_t kWValue = 6;
inline constexpr std::size_t kWIndex = 8;
inline constexpr std::size_t kWLength = 10;
inline constexpr std::size_t kData = 12;
inline constexpr std::size_t kHeaderSize = 12;
}  // namespace descriptor_request

// Descriptor types asked for in wValue's high byte.
inline constexpr std::uint16_t kDeviceDescriptorValue = 0x0100;
inline constexpr std::uint16_t kConfigurationDescriptorValue = 0x0200;
inline constexpr std::uint16_t kStringDescriptorValue = 0x0300;
inline constexpr std::uint16_t kDeviceQualifierValue = 0x0600;
inline constexpr std::uint16_t kOtherSpeedConfigurationValue = 0x0700;
inline constexpr std::uint16_t kBosDescriptorValue = 0x0F00;
// The HID report descriptor (HID 1.11 §7.1.1), asked of an interface.
inline constexpr std::uint16_t kHidReportDescriptorValue = 0x2200;
// A hub's own descriptor, asked with the class-specific GET_DESCRIPTOR
// (bmRequestType 0xA0): the USB 2.0 hub descriptor (USB 2.0 §11.24.2.5) and
// the SuperSpeed hub descriptor (USB 3.2 §10.16.2.4).
inline constexpr std::uint16_t kHubDescriptorValue = 0x2900;
inline constexpr std::uint16_t kSuperSpeedHubDescriptorValue = 0x2A00;

// USB_CONNECTION_STATUS values.
inline constexpr std::uint32_t kNoDeviceConnected = 0;
inline constexpr std::uint32_t kDeviceConnected = 1;

// USB_DEVICE_SPEED values.
inline constexpr std::uint8_t kSpeedLow = 0;
inline constexpr std::uint8_t kSpeedFull = 1;
inline constexpr std::uint8_t kSpeedHigh = 2;
inline constexpr std::uint8_t kSpeedSuper = 3;

// Little-endian field access inside a request buffer. Reads outside the
// buffer give 0 and writes outside it are dropped: a short buffer from a
// caller never makes a backend touch memory it was not given.
inline std::uint8_t get8(std::span<const std::uint8_t> b, std::size_t at) {
    return at < b.size() ? b[at] : 0;
}
inline std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(get8(b, at) | (get8(b, at + 1) << 8));
}
inline std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(get16(b, at)) |
           (static_cast<std::uint32_t>(get16(b, at + 2)) << 16);
}
inline void put8(std::span<std::uint8_t> b, std::size_t at, std::uint8_t v) {
    if (at < b.size()) {
        b[at] = v;
    }
}
inline void put16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    put8(b, at, static_cast<std::uint8_t>(v & 0xFF));
    put8(b, at + 1, static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Reads the zero-terminated UTF-16 name that starts at `at` (stops at the
// buffer's end when no terminator is found).
inline std::u16string getName(std::span<const std::uint8_t> b, std::size_t at) {
    std::u16string name;
    for (std::size_t i = at; i + 1 < b.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        name.push_back(unit);
    }
    return name;
}

// Writes as much of the name and its terminating zero as fits from `at`.
inline void putName(std::span<std::uint8_t> b, std::size_t at, std::u16string_view name) {
    std::size_t i = at;
    for (char16_t unit : name) {
        if (i + 1 >= b.size()) {
            return;
        }
        put16(b, i, unit);
        i += 2;
    }
    put16(b, i, 0);
}

}  // namespace kavrolen::usb_ioctl
