// SPDX-License-Identifier: Apache-2.0
// What the descriptor checker judges of one device: its descriptor buffers as
// the device returned them, the speeds it may run at, and the strings that
// were read; made from a device snapshot or found in raw descriptor bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/finding.h"
#include "descriptors/byte_view.h"
#include "descriptors/descriptor_model.h"
#include "report/device_snapshot.h"

namespace kavrolen::check {

enum class UsbSpeed : std::uint8_t { Low, Full, High, Super, SuperPlus };

// A set of speeds, one bit per UsbSpeed.
using SpeedSet = std::uint8_t;
constexpr SpeedSet speedBit(UsbSpeed speed) {
    return static_cast<SpeedSet>(1u << static_cast<unsigned>(speed));
}
inline constexpr SpeedSet kAllSpeeds = 0x1F;
inline constexpr SpeedSet kSuperSpeeds = 0x18;  // SuperSpeed and SuperSpeedPlus

std::string_view speedName(UsbSpeed speed);  // "full speed", "SuperSpeed", ...
std::optional<UsbSpeed> parseSpeedOption(
    std::string_view);  // "low", "full", "high", "super", "super+"

// One buffer of descriptor bytes as the device returned it.
struct CheckedBuffer {
    BufferKind kind = BufferKind::Input;
    std::size_t index = 0;
    ByteView bytes;
    std::size_t origin = 0;  // offset of bytes[0] in the raw input
    // The request failed with this code: nothing was read.
    std::optional<std::uint32_t> failedStatus;
    // Whether the string index fields of this buffer were followed when the
    // strings were read (a snapshot reads none for other speed sets).
    bool stringsFollowed = true;
};

// One string descriptor as read (or as held in raw input).
struct CheckedString {
    std::uint8_t index = 0;
    std::uint16_t languageId = 0;
    std::uint8_t bLength = 0;
    std::uint8_t bDescriptorType = 0;
    std::vector<std::uint16_t> units;   // bString; for index 0 the language IDs
    bool hasText = false;               // false when the request failed
    std::optional<std::size_t> offset;  // in raw input
};

// A string request that the device's answer made fail (snapshot only): its
// bLength leaves no room for bString.
struct ShortStringAnswer {
    std::uint8_t index = 0;
    std::uint16_t languageId = 0;
    std::uint8_t bLength = 0;
    std::uint8_t bDescriptorType = 0;
};

// What the notes of requests refused for want of access name where the
// platform does not say which node it needs.
inline constexpr const char* kUnknownAccessTarget = "the device";

// Everything the checker judges of one device.
struct DescriptorSet {
    // The speeds the device may be running at: one when it is known, else
    // every speed its bcdUSB allows.
    SpeedSet speeds = kAllSpeeds;
    bool speedKnown = false;
    bool deviceUnread = false;  // a snapshot of a port whose device could not be read
    std::optional<CheckedBuffer> device;
    std::optional<CheckedBuffer> qualifier;
    // A high-speed device whose qualifier request failed (snapshot only).
    std::optional<std::uint32_t> qualifierFailed;
    std::vector<CheckedBuffer> configurations;  // configurations, then other speed sets
    std::optional<CheckedBuffer> bos;
    bool bosRead = false;  // the BOS was asked for, so its absence is the device's
    // The device refused the BOS request with this code (snapshot only).
    std::optional<std::uint32_t> bosFailed;
    std::optional<std::vector<CheckedString>> strings;  // absent when none were read
    // String answers the string request refused by their length (bLength 0
    // or 1) whose bytes came: an answer of two zero bytes, which is what no
    // answer looks like, and a failure of the transfer itself (a stall, a
    // time-out, no access) are not among them.
    std::vector<ShortStringAnswer> shortStrings;
    std::vector<CheckedBuffer> loose;  // raw input that starts no known buffer
    // Requests the platform refused for want of access to the device (snapshot
    // only): they say nothing of the device, so what they would have read is
    // a note, never a finding against it.
    bool bosNoAccess = false;
    std::vector<std::uint8_t> stringsNoAccess;     // string indexes, 0 for the language list
    std::vector<std::uint8_t> hidReportsNoAccess;  // interface numbers
    bool hubNoAccess = false;                      // the hub descriptor
    // What access the platform needs to read them, as the notes name it.
    std::string accessTarget = kUnknownAccessTarget;
    // The device's descriptor model (snapshot only): the rules that need a
    // layout the report decodes (hub descriptors, the entities of video and
    // audio functions, HID report items) read its fields by name.
    const descriptors::DeviceModel* model = nullptr;
};

// The code of a request the device refused (it stalled the control pipe),
// as the USB stack reports it: ERROR_GEN_FAILURE.
inline constexpr std::uint32_t kRequestStalled = 31;
// The code of a request the platform refused for want of access to the
// device (no permission on its usbfs node, say): ERROR_ACCESS_DENIED.
inline constexpr std::uint32_t kAccessDenied = 5;
// The code of a string request whose answer has a bLength of 0 or 1:
// ERROR_BAD_LENGTH.
inline constexpr std::uint32_t kAnswerTooShort = 24;

// The set of a snapshot and its descriptor model (its buffers point into
// `snapshot` and `model`, which must live as long as the set is used).
// `accessTarget` names what the platform needs access to ("/dev/bus/usb/001/005").
DescriptorSet descriptorSetOfSnapshot(const DeviceSnapshot& snapshot,
                                      const descriptors::DeviceModel& model,
                                      std::string accessTarget = kUnknownAccessTarget);

// The set held in raw descriptor bytes, laid out as a firmware keeps them: a
// device descriptor, a device qualifier, configuration and other speed
// configuration sets (each over its wTotalLength), a BOS set (over its
// wTotalLength) and string descriptors (index 0 first), in any order. Without
// a speed, the device may run at any speed its bcdUSB allows.
DescriptorSet descriptorSetOfRawInput(ByteView input, std::optional<UsbSpeed> speed);

}  // namespace kavrolen::check
