// SPDX-License-Identifier: Apache-2.0
// One thing the checker found wrong (or worth knowing) in a device's
// descriptors: where it is, what is wrong and by which rule.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "checker/check_rules.h"

namespace kavrolen::check {

// The kinds of buffer a device's descriptors come in.
enum class BufferKind {
    Device,                   // the device descriptor
    Qualifier,                // the device qualifier descriptor
    Configuration,            // a configuration descriptor set, by index
    OtherSpeedConfiguration,  // an other speed configuration set, by index
    Bos,                      // the BOS descriptor set
    Strings,                  // the string descriptors
    Hub,                      // the hub descriptor (a hub's check only)
    HidReport,                // a HID report descriptor, by interface number
    Input,                    // raw input bytes that start none of the above
};

struct BufferRef {
    BufferKind kind = BufferKind::Input;
    // The configuration index; the interface number of a HID report
    // descriptor; 0 for the other kinds.
    std::size_t index = 0;
    std::size_t start = 0;   // offset of the buffer's first byte (in raw input; else 0)
    std::size_t length = 0;  // bytes held
};

// "device descriptor", "configuration index 1", "BOS descriptor set", ...
std::string bufferName(const BufferRef& buffer);

struct Finding {
    Rule rule = Rule::DescriptorLength;
    Severity severity = Severity::Error;
    BufferRef buffer;
    // Offsets of the descriptor and of the field the finding is about. For raw
    // input they count from the first byte of the input, otherwise from the
    // start of the buffer. Absent where the finding concerns something missing.
    std::optional<std::size_t> descriptorOffset;
    std::optional<std::size_t> fieldOffset;
    std::string message;    // one line, with the actual and the allowed values
    std::string reference;  // the section of the USB or class standard it follows
};

// The finding on one line: "0x0024/0x0028 error   endpoint.max-packet-size:
// MESSAGE [REFERENCE]" (the offsets of the descriptor and the field, "-" for
// none; the severity padded to one width).
std::string findingLine(const Finding& finding);

}  // namespace kavrolen::check
