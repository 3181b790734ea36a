// SPDX-License-Identifier: Apache-2.0
#include "usb/string_scan.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "descriptors/descriptor_model.h"
#include "report/device_report.h"
#include "usb/hub_requests.h"

namespace kavrolen {
namespace {

constexpr std::uint8_t kMicrosoftOsStringIndex = 0xEE;

std::uint32_t keyOf(std::uint8_t index, std::uint16_t language) {
    return (static_cast<std::uint32_t>(index) << 16) | language;
}

// The (index, language) pairs a string list holds, and those of the refused
// answers, so that a repeated fetch is recognised without scanning the whole
// list (a device may hold thousands of strings).
class HeldStrings {
public:
    HeldStrings(const StringList& strings, const std::vector<RefusedStringEntry>* refused) {
        for (const StringDescriptorEntry& entry : strings) {
            keys_.insert(keyOf(entry.index, entry.languageId));
        }
        if (refused != nullptr) {
            for (const RefusedStringEntry& entry : *refused) {
                refusedKeys_.insert(keyOf(entry.index, entry.languageId));
            }
        }
    }
    // True when the pair was not held yet; it is held from now on.
    bool add(std::uint8_t index, std::uint16_t language) {
        return keys_.insert(keyOf(index, language)).second;
    }
    bool addRefused(std::uint8_t index, std::uint16_t language) {
        return refusedKeys_.insert(keyOf(index, language)).second;
    }

private:
    std::unordered_set<std::uint32_t> keys_;
    std::unordered_set<std::uint32_t> refusedKeys_;
};

// Where the fetches go: the strings, and the refused answers when kept.
struct FetchTarget {
    StringList& strings;
    std::vector<RefusedStringEntry>* refused;
    HeldStrings held;

    FetchTarget(StringList& s, std::vector<RefusedStringEntry>* r)
        : strings(s), refused(r), held(s, r) {}

    void keepRefused(const RefusedStringEntry& entry) {
        // A pair refused again is kept once.
        if (refused != nullptr && held.addRefused(entry.index, entry.languageId)) {
            refused->push_back(entry);
        }
    }
};

void fetchInto(WnDevice& hub, std::uint32_t port, std::uint8_t index,
               const std::vector<std::uint16_t>& languages, FetchTarget& target) {
    if (index == 0) {
        return;
    }
    for (const std::uint16_t language : languages) {
        StringDescriptorEntry entry;
        entry.index = index;
        entry.languageId = language;
        RefusedStringEntry refused;
        if (getStringDescriptor(hub, port, entry, &refused) != wn_error::kSuccess) {
            target.keepRefused(refused);
            continue;
        }
        // A string fetched again is discarded: the first copy stays.
        if (target.held.add(index, language)) {
            target.strings.push_back(std::move(entry));
        }
    }
}

// The string indexes a device's collection asks for, by the names the
// default report gives the blocks and rows that show them. The report shows
// more string indexes (the other speed configuration, the audio units and
// MIDI jacks, the Audio 2.0 streaming interface) and annotates those whose
// string was asked for anyway, but the collection has never asked for them:
// asking now would change the reports and captures of devices already seen.
struct CollectedBlock {
    std::u16string_view descriptor;
    std::array<std::u16string_view, 3> fields;
    // Asked for only while Audio 2.0 is in force: the report decodes the clock
    // entities and the sampling rate converter under any release, but Audio
    // 1.0 has none of them.
    bool audio20Only = false;
    // Asked for at the block's last byte, where a well-formed block keeps the
    // field, rather than where the report reads it: the two differ only when
    // bLength disagrees with the count that places the field.
    bool lastByte = false;
};

constexpr CollectedBlock kCollectedBlocks[] = {
    {u"Device Descriptor", {u"iManufacturer", u"iProduct", u"iSerialNumber"}},
    {u"Configuration Descriptor", {u"iConfiguration"}},
    {u"Interface Descriptor", {u"iInterface"}},
    {u"Interface Association Descriptor", {u"iFunction"}},
    {u"CDC Ethernet Networking Functional Descriptor", {u"iMACAddress"}},
    {u"AC Input Terminal Descriptor", {u"iChannelNames", u"iTerminal"}},
    {u"AC Output Terminal Descriptor", {u"iTerminal"}},
    // iFeature is the last byte in either release (Audio 1.0 Table 4-7, Audio
    // 2.0 §4.7.2.8). Audio 1.0's row shows no string, so the model does not
    // call it a string index, and it is no row of its own where the channel
    // controls leave their last line open; it is asked for all the same.
    {u"AC Feature Unit Descriptor", {u"iFeature"}, false, true},
    {u"AC Clock Source Descriptor", {u"iClockSource"}, true},
    // Audio 2.0 §4.7.2.2: bLength is 7 + bNrInPins, iClockSelector at 6 + bNrInPins.
    {u"AC Clock Selector Descriptor", {u"iClockSelector"}, true, true},
    {u"AC Clock Multiplier Descriptor", {u"iClockMultiplier"}, true},
    {u"AC Sampling Rate Converter Unit Descriptor", {u"iSRC"}, true},
};

constexpr std::u16string_view kAudioControlHeader = u"AC Interface Header Descriptor";
constexpr std::uint16_t kAudio20 = 0x0200;

const CollectedBlock* collectedBlock(std::u16string_view name) {
    for (const CollectedBlock& block : kCollectedBlocks) {
        if (block.descriptor == name) {
            return &block;
        }
    }
    return nullptr;
}

bool collected(const CollectedBlock& block, std::u16string_view field) {
    return std::find(block.fields.begin(), block.fields.end(), field) != block.fields.end();
}

// The fields the scan reads of the model: those of the collected blocks
// (every field of a block asked for at its last byte, which only needs to
// know that the block shows rows). The Audio Control header is read for its
// bytes alone.
bool scannedField(std::u16string_view block, std::u16string_view field) {
    const CollectedBlock* collectedHere = collectedBlock(block);
    if (collectedHere == nullptr) {
        return false;
    }
    return field.empty() || collectedHere->lastByte || collected(*collectedHere, field);
}

// The audio class release that the header `d` puts in force, as the report's
// walk reads it: bcdADC at offset 3 of any header of 5 bytes or more (Audio
// 1.0 Table 4-2, Audio 2.0 Table 4-5), whether or not its block decodes.
std::optional<std::uint16_t> headerRelease(const descriptors::Buffer& buffer,
                                           const descriptors::Descriptor& d) {
    if (d.length < 5) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(
        descriptors::littleEndianValue(buffer.bytes, d.offset + 3, 2));
}

// The string indexes of the model's buffer, in the order the report shows
// them, that the collection asks for; `release` is the audio class release in
// force where the buffer begins.
std::vector<std::uint8_t> collectedIndexes(const descriptors::DeviceModel& model,
                                           std::uint16_t release) {
    std::vector<std::uint8_t> indexes;
    for (const descriptors::Buffer& buffer : model.buffers) {
        for (const descriptors::Descriptor& d : buffer.descriptors) {
            if (d.name == kAudioControlHeader) {
                release = headerRelease(buffer, d).value_or(release);
                continue;
            }
            const CollectedBlock* block = collectedBlock(d.name);
            if (block == nullptr || (block->audio20Only && release != kAudio20)) {
                continue;
            }
            if (block->lastByte) {
                // A block too short for its layout shows no rows.
                if (!d.fields.empty()) {
                    indexes.push_back(buffer.bytes[d.offset + d.length - 1]);
                }
                continue;
            }
            for (const descriptors::Field& field : d.fields) {
                if (collected(*block, field.name)) {
                    indexes.push_back(static_cast<std::uint8_t>(field.value));
                }
            }
        }
    }
    return indexes;
}

// The most buffer bytes whose indexes are kept: beyond it the memory is given
// back and the memo begins again.
constexpr std::size_t kMaxWalkedBytes = 4 * 1024 * 1024;

// The string indexes of one buffer (the first `length` bytes of `held`) that
// the collection asks for, walked from the scan's state, which the walk
// leaves as it found it after the buffer.
const std::vector<std::uint8_t>& bufferIndexes(StringScanState& state, ReportBuffer kind,
                                               std::size_t index, ByteView held,
                                               std::size_t length) {
    const WalkClassState before{state.scanClass, state.scanSubClass, state.scanProtocol,
                                state.scanAudioVersion};
    const ByteView bytes = held.first(length);
    std::string key = {static_cast<char>(before.classCode), static_cast<char>(before.subClass),
                       static_cast<char>(before.protocol), static_cast<char>(before.bcdADC & 0xFF),
                       static_cast<char>(before.bcdADC >> 8)};
    key.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto found = state.walked.find(key);
    if (found == state.walked.end()) {
        if (state.walkedBytes + key.size() > kMaxWalkedBytes) {
            state.walked.clear();
            state.walkedBytes = 0;
        }
        state.walkedBytes += key.size();
        WalkClassState after = before;
        const descriptors::DeviceModel model =
            walkedBufferModel(kind, index, held, length, after, scannedField);
        found = state.walked
                    .emplace(std::move(key),
                             StringScanState::WalkedBuffer{collectedIndexes(model, before.bcdADC),
                                                           after})
                    .first;
    }
    const WalkClassState& after = found->second.after;
    state.scanClass = after.classCode;
    state.scanSubClass = after.subClass;
    state.scanProtocol = after.protocol;
    state.scanAudioVersion = after.bcdADC;
    return found->second.indexes;
}

}  // namespace

void fetchString(WnDevice& hub, std::uint32_t port, std::uint8_t index,
                 const std::vector<std::uint16_t>& languages, StringList& strings,
                 std::vector<RefusedStringEntry>* refused) {
    FetchTarget target(strings, refused);
    fetchInto(hub, port, index, languages, target);
}

WnResult scanStrings(StringScanState& state, WnDevice& hub, std::uint32_t port,
                     const std::array<std::uint8_t, 18>& deviceDescriptor,
                     const std::vector<ConfigurationEntry>& configurations, StringList& strings,
                     std::vector<RefusedStringEntry>* refused) {
    StringDescriptorEntry languageList;  // string descriptor 0, language 0
    std::vector<std::uint16_t> languages;
    RefusedStringEntry listRefused;
    if (getStringDescriptor(hub, port, languageList, &listRefused) == wn_error::kSuccess) {
        // bString is a list of 16-bit language IDs.
        languages.assign(languageList.text->begin(), languageList.text->end());
    } else {
        languages = {0};
        if (refused != nullptr) {
            refused->push_back(listRefused);
        }
    }
    strings.push_back(std::move(languageList));

    // The walks start from the state the previous scan left. The device
    // descriptor's runs over its own bLength, within the bytes held; the other
    // speed configurations follow the device's own, as the report numbers them.
    FetchTarget target(strings, refused);
    const auto fetchAll = [&](const std::vector<std::uint8_t>& indexes) {
        for (const std::uint8_t index : indexes) {
            fetchInto(hub, port, index, languages, target);
        }
    };
    fetchAll(bufferIndexes(state, ReportBuffer::Device, 0,
                           ByteView(deviceDescriptor.data(), deviceDescriptor.size()),
                           deviceDescriptor[0]));
    const std::size_t numConfigurations = deviceDescriptor[17];
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        const ConfigurationEntry& entry = configurations[i];
        if (entry.status != wn_error::kSuccess || !entry.data) {
            continue;
        }
        const bool own = i < numConfigurations;
        fetchAll(bufferIndexes(
            state, own ? ReportBuffer::Configuration : ReportBuffer::OtherSpeedConfiguration,
            own ? i : i - numConfigurations, ByteView(entry.data->data(), entry.data->size()),
            entry.length));
    }
    fetchInto(hub, port, kMicrosoftOsStringIndex, languages, target);
    return wn_error::kSuccess;
}

}  // namespace kavrolen
