// SPDX-License-Identifier: Apache-2.0
// Rules of the video and audio functions, read from the descriptor model: the
// entities of a control interface and the references between them (UVC 1.5
// §3.7.2; Audio 1.0 §4.3.2, 2.0 §4.7.2, 3.0 §4.5.2), the terminals the
// streaming interfaces link to, and the format and frame counts of video
// streaming (UVC 1.5 §3.9.2).
#include <algorithm>
#include <map>
#include <string_view>

#include "checker/rule_context.h"

namespace kavrolen::check {
namespace {

using descriptors::Descriptor;
using descriptors::Field;

// Class, subclass and protocol codes that select which interfaces are checked and which
// specification section a finding cites. Audio and video share the same subclass codes, so a
// subclass only has meaning together with the interface class.
constexpr unsigned kAudioClass = 0x01;
constexpr unsigned kVideoClass = 0x0E;
constexpr unsigned kControlSubClass = 0x01;    // Audio Control, Video Control
constexpr unsigned kStreamingSubClass = 0x02;  // Audio Streaming, Video Streaming
constexpr unsigned kAudio20Protocol = 0x20;
constexpr unsigned kAudio30Protocol = 0x30;
// Descriptor type of the class-specific interface descriptors. Descriptors of any other type
// between them, such as endpoints, are passed over by the checks below.
constexpr std::uint8_t kCsInterface = 0x24;

// The fields that give an entity its ID, and those that name another entity
// of the same control interface, as the report names them (a list's members
// carry their index: "baSourceID(2)"). "bUintID" is how the report names the
// ID of one Audio 1.0 processing unit.
constexpr std::u16string_view kIdFields[] = {u"bTerminalID", u"bUnitID", u"bUintID", u"bClockID",
                                             u"bPowerDomainID"};
// Fields compared by their whole name, each holding a single entity ID. bTerminalLink is left out
// because it sits in a streaming interface and is resolved by checkTerminalLinks.
constexpr std::u16string_view kSourceFields[] = {u"bSourceID", u"bCSourceID", u"bCSourceInID",
                                                 u"bCSourceOutID"};
// The opening parenthesis belongs to the prefix, so only indexed members such as "baSourceID(2)"
// match. A new list field needs it here as well.
constexpr std::u16string_view kSourceLists[] = {u"baSourceID(", u"baCSourceID(", u"baEntityID("};

bool isIdField(const Field& f) {
    for (std::u16string_view name : kIdFields) {
        if (f.name == name) {
            return true;
        }
    }
    return false;
}

bool isSourceField(const Field& f) {
    for (std::u16string_view name : kSourceFields) {
        if (f.name == name) {
            return true;
        }
    }
    for (std::u16string_view prefix : kSourceLists) {
        // substr clamps its length, so a name shorter than the prefix yields the whole name and
        // compares unequal instead of throwing.
        if (std::u16string_view(f.name).substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return false;
}

// Picks the section cited with a finding by class, then by protocol. A video interface is answered
// before the protocol is looked at, and an audio protocol other than 0x20 and 0x30 is cited as
// Audio 1.0. The results are string literals, so callers may keep the pointer.
const char* referenceOf(const InterfaceSpan& control, bool streaming) {
    if (control.interfaceClass == kVideoClass) {
        return streaming ? "UVC 1.5 §3.9.2.1" : "UVC 1.5 §3.7.2";
    }
    switch (control.interfaceProtocol) {
        case kAudio20Protocol:
            return streaming ? "UAC 2.0 §4.9.2" : "UAC 2.0 §4.7.2";
        case kAudio30Protocol:
            return streaming ? "UAC 3.0 §4.7.2" : "UAC 3.0 §4.5.2";
        default:
            return streaming ? "UAC 1.0 §4.5.2" : "UAC 1.0 §4.3.2";
    }
}

// Everything that is not video reads as "Audio", which holds because checkEntities passes on only
// spans of these two classes.
const char* className(const InterfaceSpan& span) {
    return span.interfaceClass == kVideoClass ? "Video" : "Audio";
}

struct Entity {
    // Where the ID was first defined, quoted when a later descriptor repeats it.
    std::size_t descriptorOffset = 0;
    // Set only when the ID came from bTerminalID. Units, clocks and power domains stay false, so a
    // bTerminalLink cannot resolve to them.
    bool terminal = false;
};

// The entities of one control interface by ID.
using Entities = std::map<std::uint64_t, Entity>;

// Works in two passes: the first gathers the IDs and reports zero and repeated ones, the second
// looks up the references. The passes cannot be merged, because an entity may name a source whose
// descriptor comes later. The returned map is what checkTerminalLinks searches afterwards.
Entities checkControlInterface(FindingSink& sink, const CheckedBuffer& buffer,
                               const descriptors::Buffer& model, const InterfaceSpan& control) {
    Entities entities;
    const char* reference = referenceOf(control, false);
    for (std::size_t i = control.first; i < control.end; ++i) {
        const Descriptor& d = model.descriptors[i];
        if (d.type != kCsInterface) {
            continue;
        }
        for (const Field& f : d.fields) {
            if (!isIdField(f)) {
                continue;
            }
            // A zero ID is reported and kept out of the map, so two zero IDs give two of these
            // findings and no duplicate finding, and no reference can resolve to 0.
            if (f.value == 0) {
                sink.add(Rule::EntityId, buffer, d.offset, f.offset - d.offset,
                         format("%s of %s Control interface %u is 0, which names no entity",
                                fieldName(f).c_str(), className(control), control.number),
                         reference);
                continue;
            }
            // emplace leaves an existing entry untouched and returns it, so the first definition
            // wins. If ID 3 appears at 0x0020 and again at 0x0030, the finding is placed on the
            // second and quotes 0x0020. All kinds of ID share this one map, so a unit and a
            // terminal with the same number collide too.
            const auto [at, added] =
                entities.emplace(f.value, Entity{d.offset, f.name == u"bTerminalID"});
            if (!added) {
                sink.add(Rule::EntityId, buffer, d.offset, f.offset - d.offset,
                         format("%s %u of %s Control interface %u is also the ID of the entity "
                                "at 0x%04zX",
                                fieldName(f).c_str(), static_cast<unsigned>(f.value),
                                className(control), control.number, at->second.descriptorOffset),
                         reference);
            }
        }
    }
    // The map is complete from here on, so a reference may point forward or backward in the
    // descriptor order.
    for (std::size_t i = control.first; i < control.end; ++i) {
        const Descriptor& d = model.descriptors[i];
        if (d.type != kCsInterface) {
            continue;
        }
        for (const Field& f : d.fields) {
            if (isSourceField(f) && entities.count(f.value) == 0) {
                sink.add(
                    Rule::EntitySource, buffer, d.offset, f.offset - d.offset,
                    format("%s %u names no entity of %s Control interface %u", fieldName(f).c_str(),
                           static_cast<unsigned>(f.value), className(control), control.number),
                    reference);
            }
        }
    }
    return entities;
}

// A streaming interface's bTerminalLink names a terminal of a control
// interface of its class.
void checkTerminalLinks(FindingSink& sink, const CheckedBuffer& buffer,
                        const descriptors::Buffer& model, const InterfaceSpan& streaming,
                        const std::vector<std::pair<const InterfaceSpan*, Entities>>& controls) {
    // Tells whether a control interface of this class exists at all, and supplies the protocol for
    // the cited section. The lookup further down does not depend on which one is chosen.
    const InterfaceSpan* control = nullptr;
    for (const auto& [span, entities] : controls) {
        if (span->interfaceClass == streaming.interfaceClass) {
            // With several control interfaces of the class, the last one is kept.
            control = span;
        }
    }
    if (control == nullptr) {
        return;  // no control interface whose terminals the model holds
    }
    for (std::size_t i = streaming.first; i < streaming.end; ++i) {
        const Descriptor& d = model.descriptors[i];
        const Field* link = d.type == kCsInterface ? d.field(u"bTerminalLink") : nullptr;
        if (link == nullptr) {
            continue;
        }
        // A link is good if any control interface of the same class holds the ID as a terminal.
        // With a unit 5 and a terminal 2, a link of 2 is accepted and a link of 5 is reported.
        bool found = false;
        for (const auto& [span, entities] : controls) {
            const auto at = entities.find(link->value);
            found = found || (span->interfaceClass == streaming.interfaceClass &&
                              at != entities.end() && at->second.terminal);
        }
        if (!found) {
            sink.add(Rule::EntityTerminalLink, buffer, d.offset, link->offset - d.offset,
                     format("bTerminalLink %u of %s Streaming interface %u names no terminal of "
                            "a %s Control interface",
                            static_cast<unsigned>(link->value), className(streaming),
                            streaming.number, className(streaming)),
                     referenceOf(*control, true));
        }
    }
}

// ---- Video streaming counts --------------------------------------------------

// A header holds bNumFormats, a format bFormatIndex, a frame bFrameIndex.
bool isFormat(const Descriptor& d) {
    return d.type == kCsInterface && d.field(u"bFormatIndex") != nullptr;
}
bool isFrame(const Descriptor& d) {
    return d.type == kCsInterface && d.field(u"bFrameIndex") != nullptr;
}

// The 16 characters compared include the parenthesis, which keeps dwFrameIntervalStep from
// matching as a list member; it is accepted by its full name instead.
bool isIntervalField(const Field& f) {
    const std::u16string_view name = f.name;
    return name.substr(0, 16) == u"dwFrameInterval(" || name == u"dwMinFrameInterval" ||
           name == u"dwMaxFrameInterval" || name == u"dwFrameIntervalStep";
}

// The interval table ends the frame descriptor (the UVC 1.5 payloads' Table
// 3-2: bLength is 26 + 4 x bFrameIntervalType, or 38 for a range).
void checkFrameIntervals(FindingSink& sink, const CheckedBuffer& buffer, const Descriptor& d) {
    const Field* type = d.field(u"bFrameIntervalType");
    if (type == nullptr) {
        return;
    }
    // Findings take positions relative to their descriptor, while the model's field offsets count
    // from the same origin as the descriptor's own.
    const std::size_t at = type->offset - d.offset;
    // Read only in the branch for a nonzero bFrameIntervalType.
    std::size_t discrete = 0;
    // Starts just behind bFrameIntervalType, so a descriptor without any interval still has a
    // defined table end.
    std::size_t tableEnd = type->offset + type->length;
    for (const Field& f : d.fields) {
        if (isIntervalField(f)) {
            discrete += f.name[2] == u'F' ? 1 : 0;  // dwFrameInterval(n)
            tableEnd = std::max(tableEnd, f.offset + f.length);
        }
    }
    const std::size_t end = d.offset + d.length;
    // A nonzero type is the number of discrete intervals. For type 3 the table ends at 26 + 12 =
    // 38: with only two intervals decoded the counts differ, and with three intervals but a
    // bLength of 42, 4 bytes are left over. The count is tested first, so a descriptor gets at
    // most one of the two findings.
    if (type->value > 0) {
        if (discrete != type->value) {
            sink.add(Rule::VideoFrameIntervals, buffer, d.offset, at,
                     format("bFrameIntervalType %u announces %u discrete frame intervals, but "
                            "bLength %zu holds %zu",
                            static_cast<unsigned>(type->value), static_cast<unsigned>(type->value),
                            d.length, discrete));
        } else if (tableEnd < end) {
            sink.add(Rule::VideoFrameIntervals, buffer, d.offset, at,
                     format("bFrameIntervalType %u announces %u discrete frame intervals, but "
                            "bLength %zu holds %zu byte(s) more",
                            static_cast<unsigned>(type->value), static_cast<unsigned>(type->value),
                            d.length, end - tableEnd));
        }
        // The rules below are for type 0, the continuous range, and must not see a discrete table.
        return;
    }
    const auto minimum = d.value(u"dwMinFrameInterval");
    const auto maximum = d.value(u"dwMaxFrameInterval");
    const auto step = d.value(u"dwFrameIntervalStep");
    // Has to come first: the later branches dereference all three values.
    if (!minimum || !maximum || !step) {
        sink.add(Rule::VideoFrameIntervals, buffer, d.offset, at,
                 format("bFrameIntervalType 0 announces a continuous range (minimum, maximum, "
                        "step), but bLength %zu does not hold it",
                        d.length));
    } else if (tableEnd < end) {
        sink.add(Rule::VideoFrameIntervals, buffer, d.offset, at,
                 format("bFrameIntervalType 0 announces a continuous range, but bLength %zu "
                        "holds %zu byte(s) more",
                        d.length, end - tableEnd));
    } else if (*minimum > *maximum) {
        sink.add(Rule::VideoFrameIntervals, buffer, d.offset,
                 d.field(u"dwMinFrameInterval")->offset - d.offset,
                 format("dwMinFrameInterval %llu is above dwMaxFrameInterval %llu",
                        static_cast<unsigned long long>(*minimum),
                        static_cast<unsigned long long>(*maximum)));
    } else if (*step == 0 && *minimum < *maximum) {
        // A zero step is reported only for a real range. Minimum and maximum both 333333 with step
        // 0 passes, while 333333 to 666666 with step 0 does not.
        sink.add(Rule::VideoFrameIntervals, buffer, d.offset,
                 d.field(u"dwFrameIntervalStep")->offset - d.offset,
                 format("dwFrameIntervalStep is 0, but the range runs from %llu to %llu",
                        static_cast<unsigned long long>(*minimum),
                        static_cast<unsigned long long>(*maximum)));
    }
}

// Walks the descriptors in order, counting each frame towards the latest format before it, and
// compares the counts with those announced by the format and the header.
void checkVideoStreaming(FindingSink& sink, const CheckedBuffer& buffer,
                         const descriptors::Buffer& model, const InterfaceSpan& streaming) {
    const Descriptor* header = nullptr;
    std::size_t formats = 0;
    // The format whose frames are being counted, and their count.
    const Descriptor* format = nullptr;
    std::size_t frames = 0;
    // Ends the current format: compares its announced frame count with the frames seen, then
    // resets both for the next one. With no format open, or one that lacks bNumFrameDescriptors,
    // nothing is reported, but the count is still cleared, so frames ahead of the first format are
    // not charged to it.
    const auto closeFormat = [&] {
        const Field* announced =
            format != nullptr ? format->field(u"bNumFrameDescriptors") : nullptr;
        if (announced != nullptr && announced->value != frames) {
            // The call below is qualified as check::format because the local pointer format hides
            // the function.
            sink.add(
                Rule::VideoNumFrames, buffer, format->offset, announced->offset - format->offset,
                check::format("bNumFrameDescriptors %u of the format at 0x%04zX, but %zu "
                              "frame descriptor(s) follow it",
                              static_cast<unsigned>(announced->value), format->offset, frames));
        }
        format = nullptr;
        frames = 0;
    };
    for (std::size_t i = streaming.first; i < streaming.end; ++i) {
        const Descriptor& d = model.descriptors[i];
        // Only the first descriptor with bNumFormats becomes the header; the null test keeps a
        // later one from replacing it.
        if (d.type == kCsInterface && header == nullptr && d.field(u"bNumFormats") != nullptr) {
            header = &d;
        } else if (isFormat(d)) {
            // Must run before format is reassigned, or the frames counted so far would be compared
            // with the new format. If a format announces 2 and 3 frames precede the next format,
            // the finding lands here, on the earlier one.
            closeFormat();
            format = &d;
            ++formats;
        } else if (isFrame(d)) {
            ++frames;
            checkFrameIntervals(sink, buffer, d);
        }
    }
    // The last format has no successor to close it, so its count is compared here.
    closeFormat();
    if (header != nullptr) {
        const Field* announced = header->field(u"bNumFormats");
        if (announced->value != formats) {
            sink.add(
                Rule::VideoNumFormats, buffer, header->offset, announced->offset - header->offset,
                check::format("bNumFormats %u of Video Streaming interface %u, but %zu "
                              "format descriptor(s) follow its header",
                              static_cast<unsigned>(announced->value), streaming.number, formats));
        }
    }
}

}  // namespace

// Entry point for one buffer. It goes over the interfaces twice, control interfaces first, because
// a streaming interface's links can be judged only once the entities of all control interfaces are
// known, whatever order they come in. Without a model for the buffer nothing is reported.
void checkEntities(CheckState& state, const CheckedBuffer& buffer) {
    const descriptors::Buffer* model = modelBufferOf(state, buffer);
    if (model == nullptr) {
        return;
    }
    const std::vector<InterfaceSpan> interfaces = interfacesOf(*model);
    // The pointers refer to elements of interfaces, which therefore must outlive this list and
    // must not be resized while it is in use.
    std::vector<std::pair<const InterfaceSpan*, Entities>> controls;
    for (const InterfaceSpan& span : interfaces) {
        const bool classOfEntities =
            span.interfaceClass == kAudioClass || span.interfaceClass == kVideoClass;
        if (classOfEntities && span.interfaceSubClass == kControlSubClass) {
            controls.emplace_back(&span, checkControlInterface(state.sink, buffer, *model, span));
        }
    }
    for (const InterfaceSpan& span : interfaces) {
        const bool classOfEntities =
            span.interfaceClass == kAudioClass || span.interfaceClass == kVideoClass;
        if (!classOfEntities || span.interfaceSubClass != kStreamingSubClass) {
            continue;
        }
        // Runs for each alternate setting, unlike the format and frame counts below.
        checkTerminalLinks(state.sink, buffer, *model, span, controls);
        // The formats and frames belong to alternate setting 0.
        if (span.interfaceClass == kVideoClass && span.alternate == 0) {
            checkVideoStreaming(state.sink, buffer, *model, span);
        }
    }
}

}  // namespace kavrolen::check
