// SPDX-License-Identifier: Apache-2.0
// The record of everything the report of one device shows, collected in one
// pass from the USB stack and discarded when the report is written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavrolen {

// Texts of the USB layer pass through buffers of 1024 UTF-16 units: at most
// 1023 units and the terminating zero.
inline constexpr std::size_t kMaxTextUnits = 1023;

// Cuts a text to what such a buffer holds.
inline std::u16string boundedText(std::u16string text) {
    if (text.size() > kMaxTextUnits) {
        text.resize(kMaxTextUnits);
    }
    return text;
}

struct HubPathEntry {
    std::u16string description;
};

// The port state as the hub driver reported it; the fields keep the names of
// the hub driver's connection information structure.
struct ConnectionSummary {
    std::uint32_t ConnectionStatus = 0;
    std::uint16_t DeviceAddress = 0;
    std::uint8_t DeviceIsHub = 0;
    std::uint8_t Speed = 0;
    std::uint8_t CurrentConfigurationValue = 0;
    std::uint32_t NumberOfOpenPipes = 0;
};

struct ConfigurationEntry {
    std::uint32_t status = 0;
    // The whole descriptor set, `length` bytes; present only when status is 0.
    std::optional<std::vector<std::uint8_t>> data;
    std::uint32_t length = 0;
};

// The language the report, the labels and the serial numbers read strings in
// (English, United States).
inline constexpr std::uint16_t kEnglishLanguageId = 0x0409;

struct StringDescriptorEntry {
    std::uint8_t index = 0;
    std::uint16_t languageId = 0;
    std::uint8_t bLength = 0;
    std::uint8_t bDescriptorType = 0;
    // bString as UTF-16 units (bLength - 2 bytes, an odd last byte padded with
    // zero); absent when the request failed. The terminating zero is implied.
    std::optional<std::u16string> text;
};

// The descriptor's bytes as the device sent them (USB 2.0 Table 9-16):
// bLength, bDescriptorType and bLength - 2 bytes of bString, each unit low
// byte first; empty when the request failed.
inline std::vector<std::uint8_t> stringDescriptorBytes(const StringDescriptorEntry& entry) {
    std::vector<std::uint8_t> bytes;
    if (!entry.text || entry.bLength < 2) {
        return bytes;
    }
    bytes.push_back(entry.bLength);
    bytes.push_back(entry.bDescriptorType);
    for (std::size_t i = 0; i + 2 < entry.bLength && i / 2 < entry.text->size(); ++i) {
        const char16_t unit = (*entry.text)[i / 2];
        bytes.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? unit & 0xFF : unit >> 8));
    }
    return bytes;
}

using StringList = std::vector<StringDescriptorEntry>;

// A string descriptor request (GET_DESCRIPTOR(String), USB 2.0 §9.4.3) that
// failed; the string list holds no entry of it (string descriptor 0 excepted,
// whose entry is kept without text).
struct RefusedStringEntry {
    std::uint8_t index = 0;
    std::uint16_t languageId = 0;
    // The request's error code: 24 (ERROR_BAD_LENGTH) when the device answered
    // but its bLength leaves no room for bString (0 or 1), else the code of
    // the failed transfer (a stall, a time-out, no access).
    std::uint32_t status = 0;
    // The answer's first two bytes when the status is 24, as the request's
    // buffer holds them: an answer of no bytes reads as bLength 0, type 0.
    // Zero for any other status.
    std::uint8_t bLength = 0;
    std::uint8_t bDescriptorType = 0;
};

// The HID report descriptor of one interface (class GET_DESCRIPTOR(Report),
// HID 1.11 §7.1.1), with the status of its read.
struct HidReportDescriptorEntry {
    std::uint8_t interfaceNumber = 0;
    std::uint32_t status = 0;
    // The descriptor's bytes; present only when status is 0.
    std::optional<std::vector<std::uint8_t>> data;
};

// Where the reported hub or device is, as the platform names it, and when the
// snapshot was taken: the extended report's location block.
struct NodeLocation {
    std::string portPath;  // "1-1.4"
    std::optional<std::uint32_t> busNumber;
    std::optional<std::uint32_t> deviceNumber;
    std::u16string kernelName;  // empty when the platform does not say
    std::string speed;          // as list writes it: "480M"; "-" when not known
    std::string drivers;        // bound to its interfaces, "usbhid,usbfs"; empty for none
    std::int64_t takenAt = 0;   // seconds since 1970-01-01 00:00 UTC
};

struct DeviceSnapshot {
    std::u16string hostControllerDescription;
    std::u16string rootHubLabel;
    std::vector<HubPathEntry> hubPath;
    std::u16string deviceLabel;
    ConnectionSummary connection;
    std::array<std::uint8_t, 18> deviceDescriptor{};
    std::uint32_t qualifierStatus = 0;
    std::array<std::uint8_t, 10> qualifierDescriptor{};
    std::vector<ConfigurationEntry> configurations;
    StringList strings;
    // The hardware database's names of the device's vendor and product, as
    // the platform told them (empty when it has none); the extended report
    // shows them beside idVendor and idProduct.
    std::u16string vendorName;
    std::u16string productName;
    // The BOS descriptor set (GET_DESCRIPTOR(BOS), asked of a device whose
    // bcdUSB is 0x0201 or above), with the status of its request; absent when
    // it was not asked for. Only the extended report and the checker ask.
    std::optional<ConfigurationEntry> bos;
    // Every string request of the string scan that failed, once for each
    // index and language, in the order of the requests. The report does not
    // show them; the checker tells a short answer from a missing string.
    std::vector<RefusedStringEntry> refusedStrings;
    // The HID report descriptor of every HID interface that names one, in the
    // order of the interfaces; collected only for the extended report.
    std::vector<HidReportDescriptorEntry> hidReportDescriptors;
    // The hub's own class descriptor (0x29, or 0x2A for a SuperSpeed hub) from
    // the node information of the hub the report is about, or else from the
    // hub itself; absent for a device, and unless the extended report asked.
    std::optional<std::vector<std::uint8_t>> hubDescriptor;
    // When the node information holds no hub descriptor (Linux), the hub is
    // asked for it with the class-specific GET_DESCRIPTOR; the code of that
    // request when it failed (0 otherwise), which the report then shows.
    std::uint32_t hubDescriptorStatus = 0;
    // The link's rate in kbit/s and its lanes in each direction, as the
    // platform told them (Linux's sysfs speed, rx_lanes and tx_lanes); the
    // extended report names a SuperSpeedPlus link with its rate.
    std::optional<std::uint32_t> linkSpeedKbps;
    std::optional<std::uint32_t> rxLanes;
    std::optional<std::uint32_t> txLanes;

    // Returns the snapshot to the empty state, releasing every buffer it holds.
    // Absent where nothing names the node (a snapshot made by hand).
    std::optional<NodeLocation> location;

    void reset() { *this = DeviceSnapshot(); }
};

}  // namespace kavrolen
