// SPDX-License-Identifier: Apache-2.0
// Rules of a configuration set: its framing and header, interfaces and
// alternate settings, endpoints and their SuperSpeed companions, interface
// associations. The set is walked as a host walks it (Linux's usbcore and the
// USB 2.0 §9.4.3 layout): up to the first descriptor whose length is broken.
#include <algorithm>
#include <map>
#include <set>

#include "checker/rule_context.h"

namespace kavrolen::check {

std::size_t minimumLength(std::uint8_t type) {
    switch (type) {
        case 0x01:
            return 18;
        case 0x02:
        case 0x07:
        case 0x04:
            return 9;
        case 0x05:
            return 7;
        case 0x06:
            return 10;
        case 0x0B:
            return 8;
        case 0x0F:
            return 5;
        case 0x30:
            return 6;
        case 0x31:
            return 8;
        default:
            return 0;
    }
}

namespace {

constexpr unsigned kControl = 0, kIsochronous = 1, kBulk = 2, kInterrupt = 3;

const char* typeName(unsigned transferType) {
    switch (transferType) {
        case kControl:
            return "control";
        case kIsochronous:
            return "isochronous";
        case kBulk:
            return "bulk";
        default:
            return "interrupt";
    }
}

const char* descriptorName(std::uint8_t type) {
    switch (type) {
        case 0x01:
            return "device";
        case 0x02:
            return "configuration";
        case 0x06:
            return "device qualifier";
        case 0x07:
            return "other speed configuration";
        case 0x0F:
            return "BOS";
        default:
            return "unknown";
    }
}

std::string setList(const std::set<unsigned>& values) {
    std::string text;
    for (unsigned v : values) {
        text += text.empty() ? "" : ", ";
        text += format("%u", v);
    }
    return text.empty() ? "none" : text;
}

// ---- Per-speed limits of endpoint fields ----------------------------------

struct Allowed {
    bool ok;
    std::string text;  // what the speed allows, for the message
};

// wMaxPacketSize at one speed. `burst` is the companion's bMaxBurst.
Allowed maxPacketAllowed(UsbSpeed speed, unsigned type, unsigned mps, unsigned burst) {
    const unsigned size = mps & 0x7FFu;
    const unsigned mult = (mps >> 11) & 0x3u;
    auto oneOf = [&](std::initializer_list<unsigned> values) {
        return std::find(values.begin(), values.end(), mps) != values.end();
    };
    switch (speed) {
        case UsbSpeed::Low:
            if (type == kControl) {
                return {mps == 8, "8 at low speed"};
            }
            return {mps <= 8, "at most 8 at low speed"};
        case UsbSpeed::Full:
            if (type == kControl || type == kBulk) {
                return {oneOf({8, 16, 32, 64}), "8, 16, 32 or 64 at full speed"};
            }
            if (type == kInterrupt) {
                return {mps <= 64, "at most 64 at full speed"};
            }
            return {mps <= 1023, "at most 1023 at full speed"};
        case UsbSpeed::High:
            if (type == kControl) {
                return {mps == 64, "64 at high speed"};
            }
            if (type == kBulk) {
                return {mps == 512, "512 at high speed"};
            }
            if ((mps & 0xE000u) != 0 || mult == 3 || size > 1024) {
                return {false,
                        "at most 1024 with 0, 1 or 2 additional transactions and bits 15..13 "
                        "clear at high speed"};
            }
            if (mult == 1) {
                return {size >= 513, "513 to 1024 with 1 additional transaction at high speed"};
            }
            if (mult == 2) {
                return {size >= 683, "683 to 1024 with 2 additional transactions at high speed"};
            }
            return {true, ""};
        case UsbSpeed::Super:
        case UsbSpeed::SuperPlus:
            if (type == kControl) {
                return {mps == 512, "512 at SuperSpeed"};
            }
            if (type == kBulk) {
                return {mps == 1024, "1024 at SuperSpeed"};
            }
            if (burst > 0) {
                return {mps == 1024, "1024 at SuperSpeed for an endpoint that bursts"};
            }
            return {mps <= 1024, "at most 1024 at SuperSpeed"};
    }
    return {false, ""};
}

Allowed intervalAllowed(UsbSpeed speed, unsigned type, unsigned interval) {
    const bool periodic = type == kInterrupt || type == kIsochronous;
    if (!periodic) {
        return {true, ""};
    }
    if (type == kInterrupt && (speed == UsbSpeed::Low || speed == UsbSpeed::Full)) {
        return {interval >= 1 && interval <= 255,
                format("1..255 at %s", std::string(speedName(speed)).c_str())};
    }
    return {interval >= 1 && interval <= 16,
            format("1..16 at %s", std::string(speedName(speed)).c_str())};
}

// Whether any speed of `speeds` accepts; `allowed` collects the texts of those
// that do not.
template <typename Judge>
bool anySpeedAccepts(SpeedSet speeds, Judge judge, std::string& allowed) {
    bool accepted = false;
    for (unsigned i = 0; i < 5; ++i) {
        const auto speed = static_cast<UsbSpeed>(i);
        if (!hasSpeed(speeds, speed)) {
            continue;
        }
        const Allowed a = judge(speed);
        if (a.ok) {
            accepted = true;
        } else if (allowed.find(a.text) == std::string::npos) {
            allowed += allowed.empty() ? "" : "; ";
            allowed += a.text;
        }
    }
    return accepted || speeds == 0;
}

// ---- The walk -----------------------------------------------------------------

// Walks the descriptors after the configuration descriptor; a broken length
// ends the walk, as it ends the host's.
std::vector<DescriptorAt> walkSet(FindingSink& sink, const CheckedBuffer& buffer,
                                  std::size_t start) {
    std::vector<DescriptorAt> descriptors;
    const ByteView c = buffer.bytes;
    std::size_t p = start;
    while (p < c.size()) {
        const std::size_t left = c.size() - p;
        if (left < 2) {
            sink.add(Rule::DescriptorLength, buffer, p, std::nullopt,
                     format("%zu byte after the last descriptor, too few for another", left));
            break;
        }
        const std::size_t length = c.u8(p);
        if (length < 2 || length > left) {
            sink.add(Rule::DescriptorLength, buffer, p, 0,
                     format("bLength 0x%02zX of a descriptor of type 0x%02X %s (%zu bytes left): "
                            "the rest of the set is not read",
                            length, c.u8(p + 1),
                            length < 2 ? "is less than 2" : "runs past the end of the set", left));
            break;
        }
        descriptors.push_back({p, static_cast<std::uint8_t>(length), c.u8(p + 1)});
        p += length;
    }
    return descriptors;
}

ConfigurationModel buildModel(FindingSink& sink, const CheckedBuffer& buffer,
                              std::vector<DescriptorAt> descriptors) {
    ConfigurationModel model;
    model.descriptors = std::move(descriptors);
    const ByteView c = buffer.bytes;
    std::optional<std::size_t> current;  // index into model.alternates
    bool sawInterface = false;
    for (std::size_t i = 0; i < model.descriptors.size(); ++i) {
        const DescriptorAt& d = model.descriptors[i];
        const std::size_t need = minimumLength(d.type);
        switch (d.type) {
            case 0x01:
            case 0x02:
            case 0x06:
            case 0x07:
            case 0x0F:
                sink.add(Rule::DescriptorUnexpected, buffer, d.position, 1,
                         format("a %s descriptor (type 0x%02X) inside a configuration set",
                                descriptorName(d.type), d.type));
                break;
            case 0x04: {
                if (current) {
                    model.alternates[*current].endDescriptor = i;
                }
                current.reset();
                sawInterface = true;
                if (d.length < need) {
                    sink.add(Rule::DescriptorMinimumLength, buffer, d.position, 0,
                             format("bLength %u of an interface descriptor is less than its 9 "
                                    "bytes: the interface is skipped",
                                    d.length),
                             "USB 2.0 §9.6");
                    break;
                }
                if (d.length > need) {
                    sink.add(
                        Rule::DescriptorExtendedLength, buffer, d.position, 0,
                        format("bLength %u of an interface descriptor is more than its 9 bytes",
                               d.length));
                }
                AlternateSettingModel alt;
                alt.position = d.position;
                alt.number = c.u8(d.position + 2);
                alt.alternate = c.u8(d.position + 3);
                alt.numEndpoints = c.u8(d.position + 4);
                alt.interfaceClass = c.u8(d.position + 5);
                alt.interfaceSubClass = c.u8(d.position + 6);
                alt.interfaceProtocol = c.u8(d.position + 7);
                alt.stringIndex = c.u8(d.position + 8);
                alt.firstDescriptor = i + 1;
                alt.endDescriptor = model.descriptors.size();
                model.alternates.push_back(alt);
                current = model.alternates.size() - 1;
                break;
            }
            case 0x0B:
                if (d.length < need) {
                    sink.add(Rule::DescriptorMinimumLength, buffer, d.position, 0,
                             format("bLength %u of an interface association descriptor is less "
                                    "than its 8 bytes",
                                    d.length),
                             "USB 3.2 §9.6");
                    break;
                }
                if (d.length > need) {
                    sink.add(Rule::DescriptorExtendedLength, buffer, d.position, 0,
                             format("bLength %u of an interface association descriptor is more "
                                    "than its 8 bytes",
                                    d.length));
                }
                model.associations.push_back(i);
                break;
            case 0x05: {
                if (!current) {
                    if (!sawInterface) {
                        sink.add(Rule::DescriptorUnexpected, buffer, d.position, 1,
                                 "an endpoint descriptor before the first interface descriptor");
                    }
                    break;
                }
                AlternateSettingModel& alt = model.alternates[*current];
                ++alt.endpointDescriptors;
                if (d.length < need) {
                    sink.add(Rule::DescriptorMinimumLength, buffer, d.position, 0,
                             format("bLength %u of an endpoint descriptor is less than its 7 "
                                    "bytes: the endpoint is skipped",
                                    d.length),
                             "USB 2.0 §9.6");
                    break;
                }
                // Audio 1.0 and MIDI 1.0 interfaces use a 9-byte form.
                if (d.length > need && !(d.length == 9 && alt.interfaceClass == 0x01)) {
                    sink.add(Rule::DescriptorExtendedLength, buffer, d.position, 0,
                             format("bLength %u of an endpoint descriptor is more than its 7 bytes",
                                    d.length));
                }
                EndpointModel ep;
                ep.position = d.position;
                ep.length = d.length;
                ep.address = c.u8(d.position + 2);
                ep.attributes = c.u8(d.position + 3);
                ep.maxPacketSize = c.u16(d.position + 4);
                ep.interval = c.u8(d.position + 6);
                ep.descriptorIndex = i;
                alt.endpoints.push_back(ep);
                break;
            }
            case 0x30:
            case 0x31:
                if (d.length < need) {
                    sink.add(
                        Rule::DescriptorMinimumLength, buffer, d.position, 0,
                        format("bLength %u of a %s companion is less than its %zu bytes", d.length,
                               d.type == 0x30 ? "SuperSpeed endpoint"
                                              : "SuperSpeedPlus isochronous endpoint",
                               need),
                        d.type == 0x30 ? "USB 3.2 §9.6.7" : "USB 3.2 §9.6.8");
                }
                break;
            default:
                break;
        }
    }
    return model;
}

// ---- Interfaces ---------------------------------------------------------------

void checkInterfaces(FindingSink& sink, const CheckedBuffer& buffer,
                     const ConfigurationModel& model, unsigned numInterfaces) {
    std::map<unsigned, std::vector<const AlternateSettingModel*>> byNumber;
    for (const AlternateSettingModel& alt : model.alternates) {
        byNumber[alt.number].push_back(&alt);
    }
    const std::size_t count = byNumber.size();
    if (numInterfaces > 32) {
        sink.add(Rule::ConfigurationTooManyInterfaces, buffer, 0, 4,
                 format("bNumInterfaces is %u; Linux accepts at most 32", numInterfaces));
    }
    if (count != numInterfaces) {
        sink.add(Rule::ConfigurationNumInterfaces, buffer, 0, 4,
                 format("bNumInterfaces is %u, but the set describes %zu interface(s)",
                        numInterfaces, count));
    } else if (count == 0) {
        sink.add(Rule::ConfigurationNumInterfaces, buffer, 0, 4,
                 "the configuration has no interfaces");
    }
    std::set<unsigned> numbers;
    for (const auto& [number, alts] : byNumber) {
        numbers.insert(number);
        if (number >= numInterfaces) {
            sink.add(Rule::InterfaceNumber, buffer, alts.front()->position, 2,
                     format("bInterfaceNumber %u is not below bNumInterfaces %u", number,
                            numInterfaces));
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        if (numbers.count(i) == 0) {
            sink.add(Rule::InterfaceNumber, buffer, 0, 4,
                     format("there is no interface %u: interface numbers run from 0 without gaps "
                            "(the set has %s)",
                            i, setList(numbers).c_str()));
        }
    }
    for (const auto& [number, alts] : byNumber) {
        std::set<unsigned> settings;
        for (const AlternateSettingModel* alt : alts) {
            if (!settings.insert(alt->alternate).second) {
                sink.add(Rule::InterfaceDuplicateAlternate, buffer, alt->position, 3,
                         format("interface %u alternate setting %u is described a second time",
                                number, alt->alternate));
            }
        }
        if (settings.size() > 128) {
            sink.add(Rule::InterfaceTooManyAlternates, buffer, alts.front()->position, 3,
                     format("interface %u has %zu alternate settings; Linux accepts at most 128",
                            number, settings.size()));
        }
        for (unsigned j = 0; j < settings.size(); ++j) {
            if (settings.count(j) == 0) {
                sink.add(Rule::InterfaceAlternateSetting, buffer, alts.front()->position, 3,
                         format("interface %u has no alternate setting %u: alternate settings run "
                                "from 0 without gaps (it has %s)",
                                number, j, setList(settings).c_str()));
            }
        }
    }
    for (const AlternateSettingModel& alt : model.alternates) {
        if (alt.numEndpoints > 30) {
            sink.add(Rule::InterfaceNumEndpoints, buffer, alt.position, 4,
                     format("bNumEndpoints %u of interface %u alternate setting %u is more than "
                            "the 30 endpoints an interface can have",
                            alt.numEndpoints, alt.number, alt.alternate));
        }
        if (alt.endpointDescriptors != alt.numEndpoints) {
            sink.add(Rule::InterfaceNumEndpoints, buffer, alt.position, 4,
                     format("bNumEndpoints of interface %u alternate setting %u is %u, but %zu "
                            "endpoint descriptor(s) follow",
                            alt.number, alt.alternate, alt.numEndpoints, alt.endpointDescriptors));
        }
    }
}

// ---- Endpoints ------------------------------------------------------------------

struct UsedAddress {
    unsigned number;
    unsigned alternate;
    unsigned address;
    bool control;
};

void checkCompanion(FindingSink& sink, const CheckedBuffer& buffer, const ConfigurationModel& model,
                    const EndpointModel& ep) {
    const ByteView c = buffer.bytes;
    const std::size_t next = ep.descriptorIndex + 1;
    const bool present = next < model.descriptors.size() && model.descriptors[next].type == 0x30;
    if (!present) {
        sink.add(Rule::CompanionMissing, buffer, ep.position, std::nullopt,
                 format("%s endpoint 0x%02X is not followed by its SuperSpeed endpoint companion",
                        typeName(ep.transferType()), ep.address));
        return;
    }
    const DescriptorAt& d = model.descriptors[next];
    if (d.length < 6) {
        return;  // its length is reported
    }
    const unsigned type = ep.transferType();
    const unsigned burst = c.u8(d.position + 2);
    const unsigned attributes = c.u8(d.position + 3);
    const unsigned bytesPerInterval = c.u16(d.position + 4);
    if (type == kControl && burst != 0) {
        sink.add(Rule::CompanionMaxBurst, buffer, d.position, 2,
                 format("bMaxBurst of control endpoint 0x%02X is %u; a control endpoint has 0",
                        ep.address, burst));
    } else if (burst > 15) {
        sink.add(Rule::CompanionMaxBurst, buffer, d.position, 2,
                 format("bMaxBurst of endpoint 0x%02X is %u; at most 15 (16 packets)", ep.address,
                        burst));
    }
    if ((type == kControl || type == kInterrupt) && attributes != 0) {
        sink.add(Rule::CompanionAttributes, buffer, d.position, 3,
                 format("bmAttributes of %s endpoint 0x%02X's companion is 0x%02X; it is 0",
                        typeName(type), ep.address, attributes));
    } else if (type == kBulk) {
        if ((attributes & 0x1Fu) > 16) {
            sink.add(Rule::CompanionAttributes, buffer, d.position, 3,
                     format("MaxStreams of bulk endpoint 0x%02X is %u; at most 16 (65536 "
                            "streams)",
                            ep.address, attributes & 0x1Fu));
        }
        if ((attributes & 0xE0u) != 0) {
            sink.add(Rule::CompanionAttributes, buffer, d.position, 3,
                     format("bmAttributes 0x%02X of bulk endpoint 0x%02X's companion has reserved "
                            "bits 7..5 set",
                            attributes, ep.address));
        }
    } else if (type == kIsochronous) {
        if ((attributes & 0x80u) == 0 && (attributes & 0x03u) > 2) {
            sink.add(Rule::CompanionAttributes, buffer, d.position, 3,
                     format("Mult of isochronous endpoint 0x%02X is %u; at most 2 (3 bursts)",
                            ep.address, attributes & 0x03u));
        }
        if ((attributes & 0x7Cu) != 0) {
            sink.add(Rule::CompanionAttributes, buffer, d.position, 3,
                     format("bmAttributes 0x%02X of isochronous endpoint 0x%02X's companion has "
                            "reserved bits 6..2 set",
                            attributes, ep.address));
        }
    }
    const unsigned size = ep.maxPacketSize & 0x7FFu;
    std::optional<unsigned> most;
    if (type == kIsochronous) {
        most = (burst + 1) * ((attributes & 0x03u) + 1) * size;
    } else if (type == kInterrupt) {
        most = (burst + 1) * size;
    }
    if (most && bytesPerInterval > *most) {
        sink.add(Rule::CompanionBytesPerInterval, buffer, d.position, 4,
                 format("wBytesPerInterval of %s endpoint 0x%02X is %u; at most %u (bursts x "
                        "packets x wMaxPacketSize)",
                        typeName(type), ep.address, bytesPerInterval, *most));
    } else if (most && *most > 0 && bytesPerInterval == 0) {
        sink.add(Rule::CompanionZeroBytesPerInterval, buffer, d.position, 4,
                 format("wBytesPerInterval of %s endpoint 0x%02X is 0, so no bandwidth is "
                        "reserved for its %u-byte packets",
                        typeName(type), ep.address, size));
    }
    if (type == kIsochronous && (attributes & 0x80u) != 0) {
        const std::size_t after = next + 1;
        const bool follows = after < model.descriptors.size() &&
                             model.descriptors[after].type == 0x31 &&
                             model.descriptors[after].length >= 8;
        if (!follows) {
            sink.add(Rule::IsocCompanionMissing, buffer, d.position, 3,
                     format("the companion of isochronous endpoint 0x%02X announces a "
                            "SuperSpeedPlus isochronous endpoint companion, but none follows",
                            ep.address));
        }
    }
}

void checkEndpoints(FindingSink& sink, const CheckedBuffer& buffer,
                    const ConfigurationModel& model) {
    const ByteView c = buffer.bytes;
    const SpeedSet speeds = model.speeds;
    const bool superSpeed = onlySuperSpeeds(speeds);
    std::vector<UsedAddress> used;
    for (const AlternateSettingModel& alt : model.alternates) {
        for (const EndpointModel& ep : alt.endpoints) {
            const unsigned type = ep.transferType();
            const unsigned number = ep.address & 0x0Fu;
            const std::size_t at = ep.position;
            if (number == 0 || (ep.address & 0x70u) != 0) {
                sink.add(Rule::EndpointAddress, buffer, at, 2,
                         format("bEndpointAddress 0x%02X %s", ep.address,
                                number == 0 ? "names endpoint 0, the default control pipe"
                                            : "has reserved bits 6..4 set"));
            } else {
                for (const UsedAddress& u : used) {
                    const bool sameScope = u.number != alt.number || u.alternate == alt.alternate;
                    const bool clash =
                        u.address == ep.address ||
                        ((u.control || type == kControl) && (u.address & 0x0Fu) == number);
                    if (sameScope && clash) {
                        sink.add(Rule::EndpointDuplicateAddress, buffer, at, 2,
                                 format("endpoint address 0x%02X is already used by interface %u "
                                        "alternate setting %u",
                                        ep.address, u.number, u.alternate));
                        break;
                    }
                }
                used.push_back({alt.number, alt.alternate, ep.address, type == kControl});
            }

            // Reserved bits of bmAttributes.
            const unsigned attributes = ep.attributes;
            const char* reserved = nullptr;
            if ((attributes & 0xC0u) != 0) {
                reserved = "bits 7..6 are reserved";
            } else if ((type == kControl || type == kBulk) && (attributes & 0x3Cu) != 0) {
                reserved = "bits 5..2 are reserved for control and bulk endpoints";
            } else if (type == kInterrupt && (attributes & 0x0Cu) != 0) {
                reserved = "bits 3..2 are reserved for interrupt endpoints";
            } else if (type == kInterrupt && (attributes & 0x30u) != 0 &&
                       (speeds & kSuperSpeeds) == 0) {
                reserved = "bits 5..4 of an interrupt endpoint are reserved below SuperSpeed";
            } else if (type == kInterrupt && (attributes & 0x30u) > 0x10u) {
                reserved = "usage types 2 and 3 of an interrupt endpoint are reserved";
            } else if (type == kIsochronous && (attributes & 0x30u) == 0x30u) {
                reserved = "usage type 3 of an isochronous endpoint is reserved";
            }
            if (reserved != nullptr) {
                sink.add(Rule::EndpointAttributes, buffer, at, 3,
                         format("bmAttributes 0x%02X of endpoint 0x%02X: %s", attributes,
                                ep.address, reserved),
                         superSpeed ? "USB 3.2 §9.6.6" : "USB 2.0 §9.6.6");
            }

            // Transfer types a low-speed device cannot have.
            bool typeRefused = false;
            if ((type == kBulk || type == kIsochronous) && speeds == speedBit(UsbSpeed::Low)) {
                sink.add(Rule::EndpointTransferType, buffer, at, 3,
                         format("%s endpoint 0x%02X at low speed: a low-speed device has only "
                                "control and interrupt endpoints",
                                typeName(type), ep.address),
                         type == kBulk ? "USB 2.0 §5.8.3" : "USB 2.0 §5.6.3");
                typeRefused = true;
            }

            unsigned burst = 0;
            const std::size_t next = ep.descriptorIndex + 1;
            if (next < model.descriptors.size() && model.descriptors[next].type == 0x30 &&
                model.descriptors[next].length >= 6) {
                burst = c.u8(model.descriptors[next].position + 2);
            }
            std::string allowed;
            const bool sizeOk =
                typeRefused ||
                anySpeedAccepts(
                    speeds,
                    [&](UsbSpeed s) {
                        if (s == UsbSpeed::Low && (type == kBulk || type == kIsochronous)) {
                            return Allowed{false, "none at low speed"};
                        }
                        return maxPacketAllowed(s, type, ep.maxPacketSize, burst);
                    },
                    allowed);
            if (!sizeOk) {
                const char* reference = superSpeed             ? "USB 3.2 §9.6.6"
                                        : type == kControl     ? "USB 2.0 §5.5.3"
                                        : type == kIsochronous ? "USB 2.0 §5.6.3"
                                        : type == kInterrupt   ? "USB 2.0 §5.7.3"
                                                               : "USB 2.0 §5.8.3";
                if (!superSpeed && (ep.maxPacketSize & 0xF800u) != 0) {
                    reference = "USB 2.0 §9.6.6";
                }
                sink.add(Rule::EndpointMaxPacketSize, buffer, at, 4,
                         format("wMaxPacketSize 0x%04X of %s endpoint 0x%02X is not allowed: %s",
                                ep.maxPacketSize, typeName(type), ep.address, allowed.c_str()),
                         reference);
            } else if ((ep.maxPacketSize & 0x7FFu) == 0 &&
                       (type == kInterrupt || (type == kIsochronous && alt.alternate != 0))) {
                sink.add(Rule::EndpointZeroMaxPacketSize, buffer, at, 4,
                         format("wMaxPacketSize of %s endpoint 0x%02X is 0: it can move no data",
                                typeName(type), ep.address));
            }
            if (type == kIsochronous && alt.alternate == 0 && (ep.maxPacketSize & 0x7FFu) != 0) {
                sink.add(Rule::EndpointIsochronousDefaultSetting, buffer, at, 4,
                         format("isochronous endpoint 0x%02X in alternate setting 0 of interface "
                                "%u has wMaxPacketSize 0x%04X; the default setting reserves no "
                                "bandwidth (0)",
                                ep.address, alt.number, ep.maxPacketSize));
            }

            allowed.clear();
            const bool intervalOk = anySpeedAccepts(
                speeds, [&](UsbSpeed s) { return intervalAllowed(s, type, ep.interval); }, allowed);
            if (!intervalOk) {
                sink.add(Rule::EndpointInterval, buffer, at, 6,
                         format("bInterval %u of %s endpoint 0x%02X is out of range: %s",
                                ep.interval, typeName(type), ep.address, allowed.c_str()),
                         superSpeed ? "USB 3.2 §9.6.6" : "USB 2.0 §9.6.6");
            } else if (type == kInterrupt && speeds == speedBit(UsbSpeed::Low) &&
                       ep.interval < 10) {
                sink.add(Rule::EndpointLowSpeedInterval, buffer, at, 6,
                         format("bInterval %u of low-speed interrupt endpoint 0x%02X is below "
                                "10 ms",
                                ep.interval, ep.address));
            }

            if (superSpeed) {
                checkCompanion(sink, buffer, model, ep);
            }
        }
    }
    // Companions where none belongs.
    for (std::size_t i = 0; i < model.descriptors.size(); ++i) {
        const DescriptorAt& d = model.descriptors[i];
        if (d.type != 0x30) {
            continue;
        }
        if ((speeds & kSuperSpeeds) == 0) {
            sink.add(Rule::CompanionMisplaced, buffer, d.position, std::nullopt,
                     format("a SuperSpeed endpoint companion in a configuration for %s",
                            speedListText(speeds).c_str()));
        } else if (i == 0 || model.descriptors[i - 1].type != 0x05) {
            sink.add(Rule::CompanionMisplaced, buffer, d.position, std::nullopt,
                     "a SuperSpeed endpoint companion that follows no endpoint descriptor");
        }
    }
}

// ---- Interface associations ---------------------------------------------------------

void checkAssociations(CheckState& state, const CheckedBuffer& buffer,
                       const ConfigurationModel& model) {
    const ByteView c = buffer.bytes;
    std::set<unsigned> numbers;
    for (const AlternateSettingModel& alt : model.alternates) {
        numbers.insert(alt.number);
    }
    std::map<unsigned, std::size_t> coveredBy;  // interface number -> IAD position
    for (std::size_t k = 0; k < model.associations.size(); ++k) {
        const std::size_t index = model.associations[k];
        const DescriptorAt& d = model.descriptors[index];
        if (!state.firstAssociation) {
            state.firstAssociation = std::make_pair(&buffer, d.position);
        }
        if (k == 16) {
            state.sink.add(Rule::IadTooMany, buffer, d.position, std::nullopt,
                           format("the configuration has %zu interface associations; Linux keeps "
                                  "the first 16",
                                  model.associations.size()));
        }
        const unsigned first = c.u8(d.position + 2);
        const unsigned count = c.u8(d.position + 3);
        if (count == 0) {
            state.sink.add(Rule::IadRange, buffer, d.position, 3,
                           format("bInterfaceCount is 0: the association of interface %u covers "
                                  "no interface",
                                  first));
            continue;
        }
        for (unsigned n = first; n < first + count; ++n) {
            if (numbers.count(n) == 0) {
                state.sink.add(Rule::IadRange, buffer, d.position, n == first ? 2 : 3,
                               format("the association covers interfaces %u to %u, but the "
                                      "configuration has no interface %u",
                                      first, first + count - 1, n));
                break;
            }
            const auto [it, fresh] = coveredBy.emplace(n, d.position);
            if (!fresh) {
                state.sink.add(Rule::IadRange, buffer, d.position, 2,
                               format("interface %u is already covered by the association at "
                                      "offset 0x%04zX",
                                      n, buffer.origin + it->second));
                break;
            }
        }
        // The next interface descriptor is the association's first interface.
        for (std::size_t i = index + 1; i < model.descriptors.size(); ++i) {
            const DescriptorAt& next = model.descriptors[i];
            if (next.type == 0x04 && next.length >= 9) {
                if (c.u8(next.position + 2) != first) {
                    state.sink.add(Rule::IadPosition, buffer, d.position, 2,
                                   format("the association of interface %u is followed by "
                                          "interface %u",
                                          first, c.u8(next.position + 2)));
                }
                break;
            }
        }
    }
}

}  // namespace

void checkConfiguration(CheckState& state, const CheckedBuffer& buffer) {
    FindingSink& sink = state.sink;
    const bool other = buffer.kind == BufferKind::OtherSpeedConfiguration;
    if (buffer.failedStatus == kAccessDenied) {
        addNotChecked(state, buffer, "the set");
        return;
    }
    if (buffer.failedStatus) {
        sink.addForBuffer(Rule::ConfigurationUnread, buffer,
                          format("the set could not be read (error 0x%08X)", *buffer.failedStatus));
        return;
    }
    const ByteView c = buffer.bytes;
    if (c.size() < 2) {
        sink.addForBuffer(
            Rule::ConfigurationTotalLength, buffer,
            format("the set holds %zu byte(s), too few for its descriptor", c.size()));
        return;
    }
    const std::uint8_t expectedType = other ? 0x07 : 0x02;
    if (c.u8(1) != expectedType) {
        sink.add(Rule::DescriptorUnexpected, buffer, 0, 1,
                 format("the set starts with a descriptor of type 0x%02X, not 0x%02X", c.u8(1),
                        expectedType));
        return;
    }
    const std::size_t length = c.u8(0);
    const char* what = other ? "other speed configuration" : "configuration";
    if (length > c.size()) {
        sink.add(Rule::DescriptorLength, buffer, 0, 0,
                 format("bLength 0x%02zX of the %s descriptor is more than the %zu bytes held",
                        length, what, c.size()));
        return;
    }
    if (length < 9) {
        sink.add(Rule::DescriptorMinimumLength, buffer, 0, 0,
                 format("bLength 0x%02zX of the %s descriptor is less than its 9 bytes: a host "
                        "rejects the set",
                        length, what),
                 "USB 2.0 §9.6");
        return;
    }
    if (length > 9) {
        sink.add(
            Rule::DescriptorExtendedLength, buffer, 0, 0,
            format("bLength 0x%02zX of the %s descriptor is more than its 9 bytes", length, what));
    }
    const std::size_t total = c.u16(2);
    const unsigned numInterfaces = c.u8(4);
    const unsigned attributes = c.u8(7);
    const unsigned maxPower = c.u8(8);
    if (total < 9) {
        sink.add(
            Rule::ConfigurationTotalLength, buffer, 0, 2,
            format("wTotalLength %zu is less than the 9 bytes of the %s descriptor", total, what));
    } else if (total > c.size()) {
        sink.add(Rule::ConfigurationTotalLength, buffer, 0, 2,
                 format("wTotalLength is %zu, but the set holds only %zu bytes", total, c.size()));
    }

    ConfigurationModel model = buildModel(sink, buffer, walkSet(sink, buffer, length));
    // The HID report descriptors of this set's HID interfaces that the system
    // refused for want of access.
    std::vector<unsigned> unreadReports;
    for (const AlternateSettingModel& a : model.alternates) {
        const bool refused =
            std::find(state.set.hidReportsNoAccess.begin(), state.set.hidReportsNoAccess.end(),
                      a.number) != state.set.hidReportsNoAccess.end();
        if (a.interfaceClass == 0x03 && refused &&
            std::find(unreadReports.begin(), unreadReports.end(), a.number) ==
                unreadReports.end()) {
            unreadReports.push_back(a.number);
            addNotChecked(state, buffer,
                          format("the HID report descriptor of interface %u", a.number));
        }
    }
    SpeedSet speeds = other ? otherSpeeds(state.deviceSpeeds) : state.deviceSpeeds;
    const bool companions = std::any_of(model.descriptors.begin(), model.descriptors.end(),
                                        [](const DescriptorAt& d) { return d.type == 0x30; });
    if (!state.set.speedKnown && companions && (speeds & kSuperSpeeds) != 0) {
        speeds &= kSuperSpeeds;  // only a SuperSpeed set has companions
    }
    model.speeds = speeds;

    if ((attributes & 0x80u) == 0) {
        sink.add(Rule::ConfigurationAttributes, buffer, 0, 7,
                 format("bmAttributes 0x%02X has bit 7 clear; it is reserved and set", attributes));
    }
    if ((attributes & 0x1Fu) != 0) {
        sink.add(Rule::ConfigurationAttributes, buffer, 0, 7,
                 format("bmAttributes 0x%02X has reserved bits 4..0 set", attributes));
    }
    const bool powerOk = (((speeds & ~kSuperSpeeds) != 0) && maxPower <= 250) ||
                         (((speeds & kSuperSpeeds) != 0) && maxPower <= 112) || speeds == 0;
    if (!powerOk) {
        std::string limits;
        if ((speeds & ~kSuperSpeeds) != 0) {
            limits = format("%u mA in 2 mA units, above 500 mA", maxPower * 2);
        }
        if ((speeds & kSuperSpeeds) != 0) {
            limits += limits.empty() ? "" : "; ";
            limits += format("%u mA in 8 mA units at SuperSpeed, above 900 mA", maxPower * 8);
        }
        sink.add(Rule::ConfigurationMaxPower, buffer, 0, 8,
                 format("bMaxPower 0x%02X is %s", maxPower, limits.c_str()),
                 onlySuperSpeeds(speeds) ? "USB 3.2 §9.6.3" : "USB 2.0 §9.6.3");
    }

    checkInterfaces(sink, buffer, model, numInterfaces);
    checkEndpoints(sink, buffer, model);
    checkAssociations(state, buffer, model);
    checkClassDescriptors(state, buffer, model);
    checkEntities(state, buffer);
}

void checkAcrossConfigurations(CheckState& state) {
    for (const BufferKind kind : {BufferKind::Configuration, BufferKind::OtherSpeedConfiguration}) {
        std::map<unsigned, std::size_t> values;  // value -> configuration index
        for (const CheckedBuffer& buffer : state.set.configurations) {
            const ByteView c = buffer.bytes;
            if (buffer.kind != kind || buffer.failedStatus || c.size() < 9 || c.u8(0) < 9) {
                continue;
            }
            const unsigned value = c.u8(5);
            if (value == 0) {
                state.sink.add(Rule::ConfigurationValue, buffer, 0, 5,
                               "bConfigurationValue is 0, the value that means unconfigured",
                               "USB 2.0 §9.4.7");
            } else if (const auto [it, fresh] = values.emplace(value, buffer.index); !fresh) {
                state.sink.add(Rule::ConfigurationValue, buffer, 0, 5,
                               format("bConfigurationValue %u is also that of configuration index "
                                      "%zu",
                                      value, it->second));
            }
        }
    }
    if (state.firstAssociation && state.haveDevice &&
        !(state.deviceClass == 0xEF && state.deviceSubClass == 0x02 &&
          state.deviceProtocol == 0x01)) {
        state.sink.add(Rule::IadDeviceClass, *state.set.device, 0, 4,
                       format("the device uses interface associations, but its class triple is "
                              "0x%02X/0x%02X/0x%02X, not 0xEF/0x02/0x01",
                              state.deviceClass, state.deviceSubClass, state.deviceProtocol));
    }
}

}  // namespace kavrolen::check
