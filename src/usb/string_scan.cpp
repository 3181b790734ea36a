// SPDX-License-Identifier: Apache-2.0
#include "usb/string_scan.h"

#include <algorithm>
#include <unordered_set>

#include "descriptors/byte_view.h"
#include "report/descriptor_walker.h"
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

// One scan over the descriptors of one buffer, fetching as it goes.
class ScanWalk {
public:
    ScanWalk(StringScanState& state, WnDevice& hub, std::uint32_t port,
             const std::vector<std::uint16_t>& languages, StringList& strings,
             std::vector<RefusedStringEntry>* refused)
        : state_(state), hub_(hub), port_(port), languages_(languages), target_(strings, refused) {}

    // After the walks: the string at index 0xEE, in every language.
    void fetchMicrosoftOsString() {
        fetchInto(hub_, port_, kMicrosoftOsStringIndex, languages_, target_);
    }

    // Visits the descriptors of `buffer` with the bounds of the report's walk,
    // so the scan sees exactly the descriptors the report decodes.
    void walk(ByteView buffer) {
        std::size_t position = 0;
        while (walkStepAt(buffer, position) == WalkStep::Descriptor) {
            const ByteView descriptor = buffer.from(position);
            visit(descriptor.first(descriptor.u8(0)));
            position += descriptor.u8(0);
        }
    }

private:
    void fetch(ByteView d, std::size_t at) {
        fetchInto(hub_, port_, d.u8(at), languages_, target_);
    }

    void setClass(ByteView d, std::size_t at) {
        state_.scanClass = d.u8(at);
        state_.scanSubClass = d.u8(at + 1);
        state_.scanProtocol = d.u8(at + 2);
    }

    // `d` holds exactly the descriptor's bLength bytes.
    void visit(ByteView d) {
        const std::size_t length = d.size();
        if (length < 2) {
            return;  // too short for any descriptor the scan reads
        }
        switch (d.u8(1)) {
            case 0x01:  // device
                if (length == 18) {
                    setClass(d, 4);
                    fetch(d, 14);  // iManufacturer
                    fetch(d, 15);  // iProduct
                    fetch(d, 16);  // iSerialNumber
                }
                return;
            case 0x02:  // configuration
                if (length == 9) {
                    fetch(d, 6);  // iConfiguration
                }
                return;
            case 0x04:  // interface
                if (length == 9) {
                    setClass(d, 5);
                    fetch(d, 8);  // iInterface
                }
                return;
            case 0x07:  // other speed configuration: no string is annotated
                return;
            case 0x0B:  // interface association
                if (length == 8) {
                    setClass(d, 4);
                    fetch(d, 7);  // iFunction
                }
                return;
            case 0x24:  // CS_INTERFACE
                if (state_.scanClass == 1 && state_.scanSubClass == 1) {
                    visitAudioControl(d);
                } else if (state_.scanClass == 2) {
                    // Ethernet networking functional descriptor.
                    if (length == 13 && d.u8(2) == 0x0F) {
                        fetch(d, 3);  // iMACAddress
                    }
                }
                return;
            default:
                return;
        }
    }

    void visitAudioControl(ByteView d) {
        const std::size_t length = d.size();
        if (length < 3) {
            return;
        }
        const std::uint16_t version = state_.scanAudioVersion;
        const bool audio1 = version == 0x0100;
        const bool audio2 = version == 0x0200;
        switch (d.u8(2)) {
            case 0x01:  // header
                if (length >= 6) {
                    state_.scanAudioVersion = d.u16(3);  // bcdADC
                }
                return;
            case 0x02:  // input terminal
                if (audio1 && length == 12) {
                    fetch(d, 10);  // iChannelNames
                    fetch(d, 11);  // iTerminal
                } else if (audio2 && length == 17) {
                    fetch(d, 13);  // iChannelNames
                    fetch(d, 16);  // iTerminal
                }
                return;
            case 0x03:  // output terminal
                if (audio1 && length == 9) {
                    fetch(d, 8);
                } else if (audio2 && length == 12) {
                    fetch(d, 11);
                }
                return;
            case 0x06:  // feature unit
                if ((audio1 && length > 7) || (audio2 && length > 9)) {
                    fetch(d, length - 1);  // iFeature
                }
                return;
            case 0x0A:  // clock source
                if (audio2 && length == 8) {
                    fetch(d, 7);
                }
                return;
            case 0x0B:  // clock selector
                if (audio2 && length >= 7) {
                    fetch(d, length - 1);
                }
                return;
            case 0x0C:  // clock multiplier
                if (audio2 && length == 7) {
                    fetch(d, 6);
                }
                return;
            case 0x0D:  // sampling rate converter
                if (audio2 && length == 8) {
                    fetch(d, 7);
                }
                return;
            default:
                return;
        }
    }

    StringScanState& state_;
    WnDevice& hub_;
    std::uint32_t port_;
    const std::vector<std::uint16_t>& languages_;
    FetchTarget target_;
};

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

    ScanWalk scan(state, hub, port, languages, strings, refused);
    // The device descriptor's walk runs over its own bLength, within the bytes held.
    scan.walk(
        ByteView(deviceDescriptor.data(), deviceDescriptor.size()).first(deviceDescriptor[0]));
    for (const ConfigurationEntry& entry : configurations) {
        if (entry.status != wn_error::kSuccess || !entry.data) {
            continue;
        }
        scan.walk(ByteView(entry.data->data(), entry.data->size()).first(entry.length));
    }
    scan.fetchMicrosoftOsString();
    return wn_error::kSuccess;
}

}  // namespace kavrolen
