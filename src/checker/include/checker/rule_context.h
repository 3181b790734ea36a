// SPDX-License-Identifier: Apache-2.0
// What the rule files of the checker share: the place findings go, the speed
// sets and the parsed layout of a configuration set. Not for other libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "checker/descriptor_set.h"
#include "checker/finding.h"

namespace kavrolen::check {

// printf-style formatting into a std::string.
// MinGW-w64's C++ library formats in the C99 way (%zu and the like), which
// GCC checks under the gnu_printf archetype there; "printf" would mean the
// older Windows runtime's rules.
#if defined(__MINGW32__)
std::string format(const char* pattern, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
#endif

class FindingSink {
public:
    explicit FindingSink(std::vector<Finding>& out) : out_(out) {}

    // A finding about the descriptor at `position` of `buffer` (offsets within
    // the buffer; the finding gets them as the buffer's origin makes them),
    // with the field at `field` bytes into the descriptor. `reference` picks
    // one of the rule's references; the rule's first one when empty.
    void add(Rule rule, const CheckedBuffer& buffer, std::optional<std::size_t> position,
             std::optional<std::size_t> field, std::string message,
             const char* reference = nullptr);
    // A finding about something missing or a buffer as a whole.
    void addForBuffer(Rule rule, const CheckedBuffer& buffer, std::string message,
                      const char* reference = nullptr);

private:
    std::vector<Finding>& out_;
};

// Speed sets.
inline bool hasSpeed(SpeedSet set, UsbSpeed speed) {
    return (set & speedBit(speed)) != 0;
}
inline bool onlySuperSpeeds(SpeedSet set) {
    return set != 0 && (set & ~kSuperSpeeds) == 0;
}
// The speeds that a device with this bcdUSB may run at.
SpeedSet speedsForBcdUsb(std::uint16_t bcdUsb);
// The speed of the other speed configurations of a device running at `speeds`.
SpeedSet otherSpeeds(SpeedSet speeds);
// "full speed", "full or high speed", ...
std::string speedListText(SpeedSet set);

// One descriptor of a walked buffer.
struct DescriptorAt {
    std::size_t position = 0;
    std::uint8_t length = 0;
    std::uint8_t type = 0;
};

struct EndpointModel {
    std::size_t position = 0;
    std::uint8_t length = 0;
    std::uint8_t address = 0;
    std::uint8_t attributes = 0;
    std::uint16_t maxPacketSize = 0;
    std::uint8_t interval = 0;
    std::size_t descriptorIndex = 0;  // in ConfigurationModel::descriptors
    unsigned transferType() const { return attributes & 0x03u; }
};

struct AlternateSettingModel {
    std::size_t position = 0;
    std::uint8_t number = 0;
    std::uint8_t alternate = 0;
    std::uint8_t numEndpoints = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::uint8_t stringIndex = 0;
    // The descriptors after the interface descriptor up to the next interface
    // descriptor (indexes into ConfigurationModel::descriptors).
    std::size_t firstDescriptor = 0;
    std::size_t endDescriptor = 0;
    std::vector<EndpointModel> endpoints;  // those of valid length
    std::size_t endpointDescriptors = 0;   // every type-0x05 descriptor, as Linux counts
};

// A configuration set walked as the host walks it: the descriptors up to the
// first one whose length is broken.
struct ConfigurationModel {
    std::vector<DescriptorAt> descriptors;
    std::vector<AlternateSettingModel> alternates;
    std::vector<std::size_t> associations;  // indexes of valid IADs in descriptors
    SpeedSet speeds = 0;                    // the speeds this set is judged for
};

// The shared state of one check.
struct CheckState {
    const DescriptorSet& set;
    FindingSink& sink;
    SpeedSet deviceSpeeds;  // the set's speeds narrowed by the device descriptor
    std::uint16_t bcdUsb = 0;
    bool haveDevice = false;
    std::uint8_t deviceClass = 0, deviceSubClass = 0, deviceProtocol = 0;
    // The first interface association met, for the device class rule.
    std::optional<std::pair<const CheckedBuffer*, std::size_t>> firstAssociation;
};

// The note of a request the platform refused for want of access to the
// device: `what` ("the device qualifier") was not checked.
void addNotChecked(CheckState& state, const CheckedBuffer& buffer, const std::string& what);

// The rule files.
void checkDevice(CheckState& state);
void checkQualifier(CheckState& state);
void checkConfiguration(CheckState& state, const CheckedBuffer& buffer);
// What holds across configurations: values, the device class of associations.
void checkAcrossConfigurations(CheckState& state);
void checkClassDescriptors(CheckState& state, const CheckedBuffer& buffer,
                           const ConfigurationModel& model);
void checkBos(CheckState& state);
void checkStrings(CheckState& state);
// The hub descriptor is judged by the report's own errors; only what could not
// be read is the checker's.
void checkHub(CheckState& state);
void checkLooseInput(CheckState& state);

// The minimum bLength of a standard descriptor type (0 for other types) and
// its standard size.
std::size_t minimumLength(std::uint8_t type);

}  // namespace kavrolen::check
