// SPDX-License-Identifier: Apache-2.0
// Collection of the string descriptors that a device's report annotates: the
// string index fields of the descriptor model that the default report's walk
// makes of the device's descriptors, fetched in every language the device
// offers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/device_report.h"
#include "report/device_snapshot.h"
#include "usb/seam/wn_device.h"
#include "usb/seam/wn_error.h"

namespace kavrolen {

// The decoding state of the scan's walk: the class codes in force and the
// audio class release (bcdADC) of the last Audio Control header. It is never
// reset, so a scan starts with what the previous scan left.
struct StringScanState {
    std::uint8_t scanClass = 0;
    std::uint8_t scanSubClass = 0;
    std::uint8_t scanProtocol = 0;
    std::uint16_t scanAudioVersion = 0;

    // What the walk found in each buffer walked before, by the state it began
    // with and the buffer's bytes (the walk depends on nothing else), so that a
    // stack of many devices of one kind walks each descriptor set once.
    struct WalkedBuffer {
        std::vector<std::uint8_t> indexes;
        WalkClassState after;
    };
    std::unordered_map<std::string, WalkedBuffer> walked;
    std::size_t walkedBytes = 0;  // the bytes of walked's keys
};

// Appends to `strings`: first the entry of string descriptor 0 (index 0,
// language 0; without text when its request failed), then each string index
// that the collection asks for (see string_scan.cpp) in the device descriptor
// and in every configuration set whose status is 0, in the order the report
// shows them, and last index 0xEE; each index in every language
// of string descriptor 0 (language 0 alone when that failed). Each request
// that fails is appended to `refused` (when given), once per index and
// language, string descriptor 0 included. Always 0.
WnResult scanStrings(StringScanState& state, WnDevice& hub, std::uint32_t port,
                     const std::array<std::uint8_t, 18>& deviceDescriptor,
                     const std::vector<ConfigurationEntry>& configurations, StringList& strings,
                     std::vector<RefusedStringEntry>* refused = nullptr);

// Fetches string `index` (nothing for index 0) in each language in order and
// appends every successful answer whose index and language are not yet in
// `strings`; an answer already held is discarded. A failed request whose
// index and language are not yet in `refused` is appended to it (when given).
void fetchString(WnDevice& hub, std::uint32_t port, std::uint8_t index,
                 const std::vector<std::uint16_t>& languages, StringList& strings,
                 std::vector<RefusedStringEntry>* refused = nullptr);

}  // namespace kavrolen
