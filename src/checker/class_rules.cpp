// SPDX-License-Identifier: Apache-2.0
// Rules of the class-specific descriptors the report decodes: HID, the CDC
// functional descriptors, the Audio Control interface header.
#include <set>

#include "checker/rule_context.h"

namespace kavrolen::check {
namespace {

constexpr std::uint8_t kCsInterface = 0x24;

// Alternate setting 0 of interface `number`, or the first one met.
const AlternateSettingModel* interfaceNamed(const ConfigurationModel& model, unsigned number) {
    const AlternateSettingModel* found = nullptr;
    for (const AlternateSettingModel& alt : model.alternates) {
        if (alt.number == number && (found == nullptr || alt.alternate == 0)) {
            found = &alt;
        }
    }
    return found;
}

// HID 1.11 §6.2.1 (descriptor), §7.1 (where it stands), §4.4 (endpoints).
void checkHid(FindingSink& sink, const CheckedBuffer& buffer, const ConfigurationModel& model,
              const AlternateSettingModel& alt) {
    const ByteView c = buffer.bytes;
    std::optional<std::size_t> hid;
    std::optional<std::size_t> firstEndpoint;
    for (std::size_t i = alt.firstDescriptor; i < alt.endDescriptor; ++i) {
        const DescriptorAt& d = model.descriptors[i];
        if (d.type == 0x05 && !firstEndpoint) {
            firstEndpoint = i;
        }
        if (d.type == 0x21 && !hid) {
            hid = i;
        }
    }
    if (!hid) {
        sink.add(Rule::HidDescriptor, buffer, alt.position, std::nullopt,
                 format("HID interface %u alternate setting %u has no HID descriptor", alt.number,
                        alt.alternate));
    } else {
        const DescriptorAt& d = model.descriptors[*hid];
        if (d.length < 9) {
            sink.add(Rule::HidDescriptor, buffer, d.position, 0,
                     format("bLength %u of the HID descriptor is less than its 9 bytes", d.length));
        } else {
            const unsigned count = c.u8(d.position + 5);
            if (count == 0) {
                sink.add(Rule::HidDescriptor, buffer, d.position, 5,
                         "bNumDescriptors of the HID descriptor is 0: it names no report "
                         "descriptor");
            } else if (d.length != 6 + 3 * count) {
                sink.add(Rule::HidDescriptor, buffer, d.position, 0,
                         format("bLength %u of the HID descriptor does not match bNumDescriptors "
                                "%u (6 + 3 x %u = %u bytes)",
                                d.length, count, count, 6 + 3 * count));
            }
            if (c.u8(d.position + 6) != 0x22) {
                sink.add(Rule::HidDescriptor, buffer, d.position, 6,
                         format("the HID descriptor's first class descriptor has type 0x%02X, not "
                                "a report descriptor (0x22)",
                                c.u8(d.position + 6)));
            } else if (c.u16(d.position + 7) == 0) {
                sink.add(Rule::HidDescriptor, buffer, d.position, 7,
                         "wDescriptorLength of the report descriptor is 0");
            }
        }
        if (firstEndpoint && *firstEndpoint < *hid) {
            sink.add(Rule::HidPosition, buffer, d.position, std::nullopt,
                     format("the HID descriptor of interface %u stands after its endpoint "
                            "descriptors",
                            alt.number));
        }
    }
    bool interruptIn = false;
    for (const EndpointModel& ep : alt.endpoints) {
        interruptIn = interruptIn || (ep.transferType() == 3 && (ep.address & 0x80u) != 0);
    }
    if (!interruptIn) {
        sink.add(Rule::HidInterruptIn, buffer, alt.position, std::nullopt,
                 format("HID interface %u alternate setting %u has no interrupt IN endpoint",
                        alt.number, alt.alternate));
    }
}

// CDC 1.2 §5.2.3: the header functional descriptor comes first; a union
// names the control interface and its subordinates.
void checkCdc(FindingSink& sink, const CheckedBuffer& buffer, const ConfigurationModel& model,
              const AlternateSettingModel& alt) {
    const ByteView c = buffer.bytes;
    bool first = true;
    for (std::size_t i = alt.firstDescriptor; i < alt.endDescriptor; ++i) {
        const DescriptorAt& d = model.descriptors[i];
        if (d.type != kCsInterface) {
            continue;
        }
        const unsigned subtype = d.length >= 3 ? c.u8(d.position + 2) : 0xFFu;
        if (first) {
            first = false;
            if (subtype != 0x00) {
                sink.add(Rule::CdcHeader, buffer, d.position, 2,
                         format("the first functional descriptor of communications interface %u "
                                "has subtype 0x%02X; the header (0x00) comes first",
                                alt.number, subtype));
            } else if (d.length < 5) {
                sink.add(Rule::CdcHeader, buffer, d.position, 0,
                         format("bLength %u of the header functional descriptor is less than its "
                                "5 bytes",
                                d.length));
            }
        }
        if (subtype == 0x06) {
            if (d.length < 5) {
                sink.add(Rule::CdcUnion, buffer, d.position, 0,
                         format("bLength %u of the union functional descriptor is less than 5 "
                                "(a control and at least one subordinate interface)",
                                d.length));
                continue;
            }
            for (std::size_t k = 3; k < d.length; ++k) {
                const unsigned number = c.u8(d.position + k);
                if (interfaceNamed(model, number) == nullptr) {
                    sink.add(Rule::CdcUnion, buffer, d.position, k,
                             format("the union names %s interface %u, which the configuration "
                                    "does not have",
                                    k == 3 ? "control" : "subordinate", number));
                }
            }
        }
    }
    // EEM (subclass 0x0C) has no functional descriptors.
    if (first && alt.alternate == 0 && alt.interfaceSubClass != 0x0C) {
        sink.add(
            Rule::CdcHeader, buffer, alt.position, std::nullopt,
            format("communications interface %u has no header functional descriptor", alt.number));
    }
}

// UAC 1.0 §4.3.2 and UAC 2.0 §4.7.2: the Audio Control interface header.
void checkAudioControl(FindingSink& sink, const CheckedBuffer& buffer,
                       const ConfigurationModel& model, const AlternateSettingModel& alt) {
    const ByteView c = buffer.bytes;
    std::optional<std::size_t> header;
    for (std::size_t i = alt.firstDescriptor; i < alt.endDescriptor; ++i) {
        const DescriptorAt& d = model.descriptors[i];
        if (d.type == kCsInterface && d.length >= 3 && c.u8(d.position + 2) == 0x01) {
            header = i;
            break;
        }
    }
    if (!header || alt.interfaceProtocol == 0x30) {
        return;  // Audio 3.0 headers are laid out otherwise
    }
    const DescriptorAt& h = model.descriptors[*header];
    const bool v2 =
        alt.interfaceProtocol == 0x20 || (h.length >= 5 && c.u16(h.position + 3) >= 0x0200);
    const std::size_t totalAt = v2 ? 6 : 5;
    if (h.length < totalAt + 2) {
        sink.add(Rule::AudioHeaderTotalLength, buffer, h.position, 0,
                 format("bLength %u of the Audio Control header leaves no room for wTotalLength",
                        h.length),
                 v2 ? "UAC 2.0 §4.7.2" : "UAC 1.0 §4.3.2");
        return;
    }
    std::size_t counted = 0;
    for (std::size_t i = *header; i < alt.endDescriptor; ++i) {
        const DescriptorAt& d = model.descriptors[i];
        if (d.type != kCsInterface) {
            break;
        }
        counted += d.length;
    }
    const unsigned total = c.u16(h.position + totalAt);
    if (total != counted) {
        sink.add(Rule::AudioHeaderTotalLength, buffer, h.position, totalAt,
                 format("wTotalLength of the Audio Control header is %u, but the header and the "
                        "class-specific descriptors after it have %zu bytes",
                        total, counted),
                 v2 ? "UAC 2.0 §4.7.2" : "UAC 1.0 §4.3.2");
    }
    if (v2 || h.length < 8) {
        return;
    }
    const unsigned count = c.u8(h.position + 7);
    if (h.length != 8 + count) {
        sink.add(Rule::AudioInterfaceCollection, buffer, h.position, 7,
                 format("bLength %u of the Audio Control header does not match bInCollection %u "
                        "(8 + %u = %u bytes)",
                        h.length, count, count, 8 + count));
    }
    for (std::size_t k = 8; k < h.length && k < 8 + count; ++k) {
        const unsigned number = c.u8(h.position + k);
        const AlternateSettingModel* named = interfaceNamed(model, number);
        if (named == nullptr) {
            sink.add(Rule::AudioInterfaceCollection, buffer, h.position, k,
                     format("the Audio Control header lists interface %u, which the configuration "
                            "does not have",
                            number));
        } else if (named->interfaceClass != 0x01 ||
                   (named->interfaceSubClass != 0x02 && named->interfaceSubClass != 0x03)) {
            sink.add(Rule::AudioInterfaceCollection, buffer, h.position, k,
                     format("the Audio Control header lists interface %u, which is not an Audio or "
                            "MIDI Streaming interface (class 0x%02X, subclass 0x%02X)",
                            number, named->interfaceClass, named->interfaceSubClass));
        }
    }
}

}  // namespace

void checkClassDescriptors(CheckState& state, const CheckedBuffer& buffer,
                           const ConfigurationModel& model) {
    for (const AlternateSettingModel& alt : model.alternates) {
        switch (alt.interfaceClass) {
            case 0x01:
                if (alt.interfaceSubClass == 0x01) {
                    checkAudioControl(state.sink, buffer, model, alt);
                }
                break;
            case 0x02:
                checkCdc(state.sink, buffer, model, alt);
                break;
            case 0x03:
                checkHid(state.sink, buffer, model, alt);
                break;
            default:
                break;
        }
    }
}

}  // namespace kavrolen::check
