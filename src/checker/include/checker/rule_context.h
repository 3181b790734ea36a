// SPDX-License-Identifier: Apache-2.0
// What the rule files of the checker share: the place findings go, the speed
// sets and the parsed layout of a configuration set. Not for other libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checker/descriptor_set.h"
#include "checker/finding.h"
#include "descriptors/descriptor_model.h"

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
// The hub descriptor, from the model (its length, characteristics, power-on
// time and SuperSpeed fields); the note when it could not be read.
void checkHub(CheckState& state);
// The entities of the video and audio functions and the video streaming
// counts of a configuration set, from the model.
void checkEntities(CheckState& state, const CheckedBuffer& buffer);
// The items of every HID report descriptor of the model.
void checkHidReports(CheckState& state);
void checkLooseInput(CheckState& state);

// ---- Reading the descriptor model --------------------------------------------

// The model's buffer of `buffer`'s kind and index, or null (no model, or a
// kind the model does not hold).
const descriptors::Buffer* modelBufferOf(const CheckState& state, const CheckedBuffer& buffer);
// A checker buffer over the bytes of a model buffer, for the findings in it.
CheckedBuffer checkedBufferOf(const descriptors::Buffer& buffer, BufferKind kind);
// The name of a field as UTF-8, for messages.
std::string fieldName(const descriptors::Field& field);

// An interface descriptor of a model buffer and the descriptors after it, up
// to the next interface descriptor ([first, end) of Buffer::descriptors).
struct InterfaceSpan {
    const descriptors::Descriptor* descriptor = nullptr;
    unsigned number = 0, alternate = 0, interfaceClass = 0, interfaceSubClass = 0,
             interfaceProtocol = 0;
    std::size_t first = 0, end = 0;
};
// The interfaces whose number, alternate setting and class the model holds.
std::vector<InterfaceSpan> interfacesOf(const descriptors::Buffer& buffer);

// The minimum bLength of a standard descriptor type (0 for other types) and
// its standard size.
std::size_t minimumLength(std::uint8_t type);

}  // namespace kavrolen::check
