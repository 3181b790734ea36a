// SPDX-License-Identifier: Apache-2.0
// The string scan that reads the descriptor model against the scan that knew
// the layouts itself: the same requests in the same order on every input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>
#include <unordered_set>

#include "descriptors/byte_view.h"
#include "report/descriptor_walker.h"
#include "test_support.h"
#include "usb/hub_requests.h"
#include "usb/seam/hub_driver_backend.h"
#include "usb/seam/platform_backend.h"
#include "usb/sim/simulated_stack.h"
#include "usb/string_scan.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace old_scan {
namespace {

// Index 238, requested outright and not read from a descriptor field. If a descriptor happens to
// name 238 as well, the request goes out again and the copy already held stays.
constexpr std::uint8_t kMicrosoftOsStringIndex = 0xEE;

// Packs the pair without overlap: the language fills the low 16 bits and the index the bits above.
// Index 2 in language 0x0409 becomes 0x00020409, so two different pairs cannot share a key.
std::uint32_t keyOf(std::uint8_t index, std::uint16_t language) {
    return (static_cast<std::uint32_t>(index) << 16) | language;
}

// The (index, language) pairs a string list holds, and those of the refused
// answers, so that a repeated fetch is recognised without scanning the whole
// list (a device may hold thousands of strings).
class HeldStrings {
public:
    // Seeds the sets from what the caller's lists hold at this moment. An entry pushed to a list
    // later without going through add or addRefused is not recognised, so a list must be filled
    // before the object is built.
    HeldStrings(const StringList& strings, const std::vector<RefusedStringEntry>* refused) {
        for (const StringDescriptorEntry& entry : strings) {
            keys_.insert(keyOf(entry.index, entry.languageId));
        }
        // A null list means that refused answers are not kept, and the refused set then starts
        // empty.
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
    // Same contract as add, but with a set of its own: a pair may be refused once and answered
    // another time, and each outcome is recorded independently.
    bool addRefused(std::uint8_t index, std::uint16_t language) {
        return refusedKeys_.insert(keyOf(index, language)).second;
    }

private:
    std::unordered_set<std::uint32_t> keys_;
    std::unordered_set<std::uint32_t> refusedKeys_;
};

// Where the fetches go: the strings, and the refused answers when kept.
struct FetchTarget {
    // The lists belong to the caller and are appended to in place, so they must outlive the
    // target.
    StringList& strings;
    std::vector<RefusedStringEntry>* refused;
    // Mirrors the pairs in the two lists above. It is filled when the target is constructed and
    // kept in step by fetchInto and keepRefused.
    HeldStrings held;

    FetchTarget(StringList& s, std::vector<RefusedStringEntry>* r)
        : strings(s), refused(r), held(s, r) {}

    // The null test comes first, so without a refused list nothing is recorded in the set either.
    void keepRefused(const RefusedStringEntry& entry) {
        // A pair refused again is kept once.
        if (refused != nullptr && held.addRefused(entry.index, entry.languageId)) {
            refused->push_back(entry);
        }
    }
};

// Requests one string index in each language, in the order of the language list. Every request is
// sent even if the pair is already held: the held sets decide what is stored, not what is asked,
// so repeats are part of the request order being compared.
void fetchInto(WnDevice& hub, std::uint32_t port, std::uint8_t index,
               const std::vector<std::uint16_t>& languages, FetchTarget& target) {
    // An index of 0 in a descriptor means that it has no string, and string descriptor 0 is the
    // language list, which oldScanStrings reads on its own.
    if (index == 0) {
        return;
    }
    for (const std::uint16_t language : languages) {
        StringDescriptorEntry entry;
        entry.index = index;
        entry.languageId = language;
        RefusedStringEntry refused;
        // A refusal in one language does not end the loop: the remaining languages are still asked
        // for the same index.
        if (getStringDescriptor(hub, port, entry, &refused) != wn_error::kSuccess) {
            target.keepRefused(refused);
            continue;
        }
        // A string fetched again is discarded: the first copy stays.
        if (target.held.add(index, language)) {
            // The entry may be moved because it is built anew for each language and is not read
            // again after this.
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
        // Positions count from the start of this buffer, but the class and audio version in state_
        // carry over from one walk to the next.
        std::size_t position = 0;
        while (walkStepAt(buffer, position) == WalkStep::Descriptor) {
            const ByteView descriptor = buffer.from(position);
            visit(descriptor.first(descriptor.u8(0)));
            // The step is the descriptor's own bLength, so the loop depends on walkStepAt not
            // reporting Descriptor for a length of 0; position would otherwise stand still.
            position += descriptor.u8(0);
        }
    }

private:
    void fetch(ByteView d, std::size_t at) {
        fetchInto(hub_, port_, d.u8(at), languages_, target_);
    }

    // Copies three consecutive bytes, so `at` must be the class code's offset with two more bytes
    // behind it. The callers check the exact descriptor length first: an 18-byte device descriptor
    // gives bytes 4 to 6, a 9-byte interface bytes 5 to 7.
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
                    // For the bytes 9, 4, 0, 0, 0, 1, 1, 0, 7 the state becomes class 1, subclass
                    // 1, protocol 0, and string 7 is fetched. A CS_INTERFACE descriptor that
                    // follows is then read as Audio Control.
                    setClass(d, 5);
                    fetch(d, 8);  // iInterface
                }
                return;
            case 0x07:  // other speed configuration: no string is annotated
                return;
            case 0x0B:  // interface association
                if (length == 8) {
                    // An association sets the class too, and it holds until the next device,
                    // interface or association descriptor of the expected length replaces it.
                    setClass(d, 4);
                    fetch(d, 7);  // iFunction
                }
                return;
            case 0x24:  // CS_INTERFACE
                // The meaning of a CS_INTERFACE subtype depends on the class set by an earlier
                // descriptor. Class 1 with subclass 1 is Audio Control and class 2 is
                // Communications; under other classes the descriptor is passed over.
                if (state_.scanClass == 1 && state_.scanSubClass == 1) {
                    visitAudioControl(d);
                } else if (state_.scanClass == 2) {
                    // Ethernet networking functional descriptor.
                    if (length == 13 && d.u8(2) == 0x0F) {
                        fetch(d, 3);  // iMACAddress
                    }
                }
                return;
            // Endpoint descriptors and the class-specific endpoint type 0x25 end here, and the
            // class state stays as it was.
            default:
                return;
        }
    }

    // Reads the subtype at offset 2 and takes string offsets from the audio version that the last
    // header left in the state. With a version other than 0x0100 or 0x0200 no case fetches
    // anything, so the header has to come before the units and terminals it governs.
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
                // bcdADC takes bytes 3 and 4. The version is stored in the scan state and
                // therefore also applies to later buffers until another header replaces it.
                if (length >= 6) {
                    state_.scanAudioVersion = d.u16(3);  // bcdADC
                }
                return;
            case 0x02:  // input terminal
                // The same subtype has a different layout in each version: the terminal string is
                // at offset 11 of 12 bytes in version 1 and at offset 16 of 17 bytes in version 2.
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
                // The size varies with the number of channel controls, so the string index is
                // found from the end: a 9-byte unit has it at offset 8. The lower bounds turn away
                // units too short to hold any control field before it.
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
                // The list of input pins has a variable length, so the index is again the last
                // byte, at offset 6 in the shortest form of 7 bytes.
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

    // Owned by the caller and not reset here, so what one device leaves behind is the starting
    // state of the next scan made with the same object.
    StringScanState& state_;
    WnDevice& hub_;
    std::uint32_t port_;
    // Held by reference, so the caller's language list must stay alive and unchanged while the
    // walk fetches.
    const std::vector<std::uint16_t>& languages_;
    FetchTarget target_;
};

}  // namespace

// Fetches a single index with languages the caller has already read. The new target is seeded from
// the caller's lists, so pairs stored by an earlier call are not appended again.
void oldFetchString(WnDevice& hub, std::uint32_t port, std::uint8_t index,
                    const std::vector<std::uint16_t>& languages, StringList& strings,
                    std::vector<RefusedStringEntry>* refused) {
    FetchTarget target(strings, refused);
    fetchInto(hub, port, index, languages, target);
}

// Sends the requests in a fixed order: the language list, the strings of the device descriptor,
// those of each configuration, then index 0xEE. A refused string shows up in the refused list and
// not in the result, which is success in every case.
WnResult oldScanStrings(StringScanState& state, WnDevice& hub, std::uint32_t port,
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
        // Without a language list each index is still asked for once, with language 0.
        languages = {0};
        if (refused != nullptr) {
            refused->push_back(listRefused);
        }
    }
    // Stored even when the request was refused, so this scan adds an entry for the language list
    // in either case. The move has to come after the languages were copied out of its text.
    strings.push_back(std::move(languageList));

    // Built after the language list and its possible refusal were stored, because its target takes
    // the held pairs from the lists at construction.
    ScanWalk scan(state, hub, port, languages, strings, refused);
    // The device descriptor's walk runs over its own bLength, within the bytes held.
    scan.walk(
        ByteView(deviceDescriptor.data(), deviceDescriptor.size()).first(deviceDescriptor[0]));
    for (const ConfigurationEntry& entry : configurations) {
        // A configuration that could not be read, or that has no bytes, is skipped; the ones after
        // it are still walked.
        if (entry.status != wn_error::kSuccess || !entry.data) {
            continue;
        }
        scan.walk(ByteView(entry.data->data(), entry.data->size()).first(entry.length));
    }
    scan.fetchMicrosoftOsString();
    return wn_error::kSuccess;
}

}  // namespace old_scan

namespace {

// A stack that logs every GET_DESCRIPTOR request of a string.
class LoggedStack : public sim::SimulatedUsbStack {
public:
    using SimulatedUsbStack::SimulatedUsbStack;
    WnResult getDescriptor(const ModelNode& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data) override {
        // The high byte of wValue is the descriptor type and the low byte its index, with the
        // language in wIndex. A wValue of 0x0302 with wIndex 0x0409 is logged as 2 and 1033.
        // Logging comes before the base class answers, so refused requests count as well.
        if ((wValue >> 8) == 3) {
            log->emplace_back(wValue & 0xFF, wIndex);
        }
        return SimulatedUsbStack::getDescriptor(hub, port, wValue, wIndex, wLength, data);
    }
    // Held through a shared pointer, so a copy of the stack would write to the same log.
    std::shared_ptr<std::vector<std::pair<int, int>>> log =
        std::make_shared<std::vector<std::pair<int, int>>>();
};

struct Input {
    std::string name;
    std::array<std::uint8_t, 18> device{};
    std::vector<ConfigurationEntry> configurations;
    StringList strings;  // the answers the device gives
};

// Every device part of a stack, as its collection left it.
void collectInputs(const sim::SimulatedStack& stack, const std::string& name,
                   std::vector<Input>& inputs) {
    ScopedPlatformBackend scope(
        std::make_shared<HubDriverBackend>(std::make_shared<sim::SimulatedUsbStack>(stack)));
    UsbTopology topology;
    (void)topology.enumerate();
    using Target = UsbTopology::ReportTarget;
    // Devices come first, then external hubs. The order has an effect on the comparison, since
    // compare carries the scan state from one input to the next.
    std::vector<Target> targets;
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        targets.push_back({Target::Kind::Device, i});
    }
    for (std::size_t i = 0; i < topology.externalHubs().size(); ++i) {
        targets.push_back({Target::Kind::ExternalHub, i});
    }
    for (const Target& target : targets) {
        DeviceSnapshot snapshot;
        // A part whose snapshot fails is left out and does not fail the test.
        if (topology.collectSnapshot(target, snapshot) != 0) {
            continue;
        }
        // The number in the name is the running count over all stacks collected so far, which
        // keeps names from the same stack apart.
        inputs.push_back({name + " " + std::to_string(inputs.size()), snapshot.deviceDescriptor,
                          snapshot.configurations, snapshot.strings});
    }
}

// A descriptor set split as the sysfs descriptors file lays it out.
Input splitSet(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    Input input;
    input.name = name;
    // With fewer than 18 bytes the rest of the device descriptor stays zero.
    std::copy_n(bytes.begin(), std::min<std::size_t>(18, bytes.size()), input.device.begin());
    std::size_t at = std::min<std::size_t>(18, bytes.size());
    // Four bytes must remain so that wTotalLength at offsets 2 and 3 can be read; a shorter tail
    // is dropped.
    while (at + 4 <= bytes.size()) {
        // Little-endian: bytes 0x22 0x00 give 34, so a configuration starting at 18 is followed by
        // the next one at 52.
        std::size_t total = bytes[at + 2] | bytes[at + 3] << 8;
        // The lower bound of 1 keeps the loop moving when the length field is 0, and the upper
        // bound keeps the copy below inside the set.
        total = std::clamp<std::size_t>(total, 1, bytes.size() - at);
        ConfigurationEntry entry;
        entry.data =
            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + total));
        entry.length = static_cast<std::uint32_t>(total);
        input.configurations.push_back(std::move(entry));
        at += total;
    }
    return input;
}

// Lists two languages but gives texts in 0x0409 alone, at indexes 1, 4, 7 and so on up to 253.
// Index 4 thus exists in one language and not in the other, index 5 in neither, and 238, the
// separately requested index, falls on the pattern.
StringList someStrings() {
    StringList strings(1);
    strings[0].text = std::u16string{0x0409, 0x0407};
    for (int index = 1; index < 256; index += 3) {
        StringDescriptorEntry e;
        e.index = static_cast<std::uint8_t>(index);
        e.languageId = 0x0409;
        e.text = u"s";
        strings.push_back(e);
    }
    return strings;
}

// What one scan did, reduced to index and language pairs. The order is kept in all three lists,
// while the texts of the strings are not part of the comparison.
struct Outcome {
    std::vector<std::pair<int, int>> requests;
    std::vector<std::pair<int, int>> strings;
    std::vector<std::pair<int, int>> refused;
};

// Builds a new one-port stack around the input, runs the scan against it and reads back the log.
// Each call has its own device, log and result lists; the scan state is the part that lives on, in
// the variables the callable captures.
template <class Scan>
Outcome run(const Input& input, Scan scan) {
    sim::SimulatedStack stack;
    sim::HostController controller;
    controller.path = u"\\\\?\\pci#compare";
    controller.rootHub = sim::Hub{};
    controller.rootHub->name = u"ROOT";
    controller.rootHub->ports.resize(1);
    sim::Device device;
    device.connection.speed = 1;
    device.connection.deviceAddress = 2;
    // The device is given its descriptor and strings but not the configurations, which the scan
    // receives directly from the input.
    device.deviceDescriptor = input.device;
    for (const StringDescriptorEntry& e : input.strings) {
        // An entry without text was not answered when the input was collected, so it is not
        // offered as a string here either.
        if (e.text) {
            device.strings.push_back({e.index, e.languageId, *e.text, {}, 0});
        }
    }
    controller.rootHub->ports[0].device = device;
    stack.hostControllers.push_back(controller);
    auto model = std::make_shared<LoggedStack>(stack);
    // Must be in place before the hub is opened. Being declared earlier, it also outlives the hub
    // handle, which is destroyed first.
    ScopedPlatformBackend scope(std::make_shared<HubDriverBackend>(model));
    WnDevice hub;
    EXPECT_EQ(hub.open(u"\\\\.\\ROOT"), 0u);
    StringList strings;
    std::vector<RefusedStringEntry> refused;
    scan(hub, strings, refused);
    Outcome out;
    out.requests = *model->log;
    for (const auto& e : strings) {
        out.strings.emplace_back(e.index, e.languageId);
    }
    for (const auto& e : refused) {
        out.refused.emplace_back(e.index, e.languageId);
    }
    return out;
}

// Runs both scans over the inputs in order, each with its own state, and
// returns the names of the inputs whose outcomes differ.
std::vector<std::string> compare(const std::vector<Input>& inputs, bool print = true) {
    (void)print;
    // Two states, kept across the whole input list, so that a difference in what one device leaves
    // behind is noticed as well as a difference in its requests.
    StringScanState oldState;
    StringScanState newState;
    std::vector<std::string> differ;
    for (const Input& input : inputs) {
        const Outcome a = run(input, [&](WnDevice& hub, StringList& s, auto& r) {
            (void)old_scan::oldScanStrings(oldState, hub, 1, input.device, input.configurations, s,
                                           &r);
        });
        const Outcome b = run(input, [&](WnDevice& hub, StringList& s, auto& r) {
            (void)scanStrings(newState, hub, 1, input.device, input.configurations, s, &r);
        });
        // Requests are compared as ordered sequences with repeats included, so asking for the same
        // strings in another order counts as a difference.
        const bool same = a.requests == b.requests && a.strings == b.strings &&
                          a.refused == b.refused && oldState.scanClass == newState.scanClass &&
                          oldState.scanSubClass == newState.scanSubClass &&
                          oldState.scanProtocol == newState.scanProtocol &&
                          oldState.scanAudioVersion == newState.scanAudioVersion;
        if (!same) {
            differ.push_back(input.name);
            // The name was added just before, so details are printed for the first 39 differences;
            // later ones appear in the returned list alone.
            if (differ.size() < 40) {
                std::string text = input.name + ": old";
                for (auto [i, l] : a.requests)
                    text += " " + std::to_string(i) + "/" + std::to_string(l);
                text += " new";
                for (auto [i, l] : b.requests)
                    text += " " + std::to_string(i) + "/" + std::to_string(l);
                text += " states " + std::to_string(oldState.scanClass) + "/" +
                        std::to_string(oldState.scanSubClass) + "/" +
                        std::to_string(oldState.scanProtocol) + "/" +
                        std::to_string(oldState.scanAudioVersion) + " " +
                        std::to_string(newState.scanClass) + "/" +
                        std::to_string(newState.scanSubClass) + "/" +
                        std::to_string(newState.scanProtocol) + "/" +
                        std::to_string(newState.scanAudioVersion);
                text += " strings " + std::to_string(a.strings.size()) + " " +
                        std::to_string(b.strings.size()) + " refused " +
                        std::to_string(a.refused.size()) + " " + std::to_string(b.refused.size());
                std::cout << text << "\n";
            }
            // Both go on from the old state, so that one difference is not counted again.
            newState.scanClass = oldState.scanClass;
            newState.scanSubClass = oldState.scanSubClass;
            newState.scanProtocol = oldState.scanProtocol;
            newState.scanAudioVersion = oldState.scanAudioVersion;
        }
    }
    return differ;
}

TEST(ScanEquivalence, DemoFixturesAndGoldenInputs) {
    std::vector<Input> inputs;
    const sim::FixtureLoad demo = sim::demoStack();
    ASSERT_TRUE(demo) << demo.error;
    collectInputs(*demo.stack, "demo", inputs);
    const std::filesystem::path root(KAVROLEN_SOURCE_DIR);
    for (const auto& entry : std::filesystem::directory_iterator(root / "tests/fixtures/stacks")) {
        const sim::FixtureLoad load = sim::loadFixtureFile(entry.path().string());
        ASSERT_TRUE(load) << load.error;
        collectInputs(*load.stack, entry.path().filename().string(), inputs);
    }
    // Paths are relative to the source root and double as the input names, which is why the
    // expected list below spells them out in full.
    std::vector<std::string> sets = {"docs/samples/keyboard.hex"};
    for (const auto& entry : std::filesystem::directory_iterator(root / "src/usb/sim/demo")) {
        sets.push_back("src/usb/sim/demo/" + entry.path().filename().string());
    }
    for (const std::string& set : sets) {
        Input input = splitSet(set, test::hexBytes(test::readSourceFile(set)));
        input.strings = someStrings();
        inputs.push_back(std::move(input));
    }
    // The two sets of other speed descriptors begin with a device qualifier,
    // which stands where the device descriptor would: the report's walk (and
    // so the new scan) takes the qualifier's class codes, the old scan did
    // not. The requests are the same; the state left for the next scan is not.
    EXPECT_EQ(compare(inputs),
              (std::vector<std::string>{"src/usb/sim/demo/audio20_interface_other_speed.hex",
                                        "src/usb/sim/demo/flash_stick_other_speed.hex"}));
}

// Random descriptor sets built from the pieces whose string indexes the scans know.
TEST(ScanEquivalence, RandomSets) {
    // The fixed seed makes each run produce the same sets, so a reported input can be reproduced.
    std::mt19937 random(25);
    // Gives a value from 0 to n - 1, so byte(30) as a string index includes 0, the index that must
    // not lead to a request.
    const auto byte = [&](int n) {
        return static_cast<std::uint8_t>(random() % static_cast<unsigned>(n));
    };
    std::vector<Input> inputs;
    for (int n = 0; n < 20000; ++n) {
        std::vector<std::uint8_t> set = {
            0x12,     0x01,     0x00, 0x02, byte(3) == 0 ? std::uint8_t{0xEF} : std::uint8_t{0},
            0,        0,        64,   1,    2,
            3,        4,        0,    1,    byte(30),
            byte(30), byte(30), 1};
        // One set in ten gets a bLength from 0 to 19, which covers lengths too short for a
        // descriptor as well as 19, one more than the bytes held.
        if (byte(10) == 0)
            set[0] = byte(20);
        std::vector<std::uint8_t> config = {9, 2, 0, 0, 1, 1, byte(30), 0x80, 50};
        const int pieces = 1 + byte(10);
        for (int p = 0; p < pieces; ++p) {
            std::vector<std::uint8_t> d;
            const std::uint8_t releaseLow = 0;
            const std::uint8_t releaseHigh = static_cast<std::uint8_t>(1 + byte(2));
            switch (byte(14)) {
                case 0:
                    // Class 1 comes up in five of eight interfaces and subclass 1 in one of four,
                    // so Audio Control is frequent enough for the units below to be read under it.
                    d = {9, 4, 0, 0, 0, byte(2) ? std::uint8_t{1} : byte(4), byte(4), 0, byte(30)};
                    break;
                case 1:
                    d = {8, 0x0B, 0, 2, byte(3), byte(3), 0, byte(30)};
                    break;
                case 2: {
                    const std::uint8_t len = static_cast<std::uint8_t>(6 + byte(5));
                    d.assign(len, 0);
                    d[0] = len;
                    d[1] = 0x24;
                    d[2] = 1;
                    // Low byte 0 and high byte 1 or 2 make bcdADC 0x0100 or 0x0200. One header in
                    // eight draws its high byte again from 0 to 2, so a version that neither
                    // layout matches occurs too.
                    d[3] = releaseLow;
                    d[4] = releaseHigh;
                    if (byte(8) == 0)
                        d[4] = byte(3);
                    break;
                }
                case 3:
                case 4:
                case 5:
                case 6:
                case 7:
                case 8:
                case 9:
                case 10: {
                    // Subtypes run from 2 to 13 and lengths from 3 to 18, drawn independently, so
                    // a unit often has a length its layout does not accept and must not cause a
                    // fetch. Subtype 1 is excluded because headers have their own case.
                    const std::uint8_t sub = static_cast<std::uint8_t>(2 + byte(12));
                    const std::uint8_t len = static_cast<std::uint8_t>(3 + byte(16));
                    d.assign(len, 0);
                    d[0] = len;
                    // One in six carries the endpoint type 0x25, whose bytes look the same but
                    // must not be read as an interface descriptor.
                    d[1] = byte(6) == 0 ? std::uint8_t{0x25} : std::uint8_t{0x24};
                    d[2] = sub;
                    for (std::size_t i = 3; i < len; ++i)
                        d[i] = byte(5) == 0 ? byte(8) : byte(40);
                    break;
                }
                case 11: {
                    // A length of 13 is the one that yields a MAC address string; 12 checks that a
                    // descriptor one byte short is passed over.
                    const std::uint8_t len = static_cast<std::uint8_t>(12 + byte(2));
                    d.assign(len, 0);
                    d[0] = len;
                    d[1] = 0x24;
                    d[2] = 0x0F;
                    d[3] = byte(30);
                    break;
                }
                case 12:
                    // Has a string index at offset 6 like a configuration, yet neither scan may
                    // request it.
                    d = {9, 7, 0, 0, 1, 1, byte(30), 0x80, 50};
                    break;
                default:
                    d = {7, 5, 0x81, 3, 8, 0, 10};
                    break;
            }
            config.insert(config.end(), d.begin(), d.end());
        }
        // One set in twenty loses up to four bytes at the end, so its last bLength can run past
        // the buffer. The smallest set has 12 bytes, which leaves at least 8 and keeps the length
        // field writable.
        if (byte(20) == 0)
            config.resize(config.size() - byte(5));
        // Written after the cut, so the total length agrees with the bytes really present.
        config[2] = static_cast<std::uint8_t>(config.size() & 0xFF);
        config[3] = static_cast<std::uint8_t>(config.size() >> 8);
        Input input;
        input.name = "random " + std::to_string(n) + ":";
        std::copy(set.begin(), set.end(), input.device.begin());
        ConfigurationEntry entry;
        entry.data = config;
        entry.length = static_cast<std::uint32_t>(config.size());
        input.configurations.push_back(entry);
        // The name carries the whole configuration in hex, so a failure shows the bytes that
        // caused it.
        for (auto b : config) {
            char h[4];
            std::snprintf(h, sizeof h, " %02X", b);
            input.name += h;
        }
        // The device offers one language and no other string, so these inputs test the request
        // order and the single keeping of repeated refusals.
        StringList one(1);
        one[0].text = std::u16string{0x0409};
        input.strings = one;
        inputs.push_back(std::move(input));
    }
    // Audio Control headers of five bytes are left out: the report's walk
    // takes their bcdADC, the old scan did not.
    EXPECT_EQ(compare(inputs, false), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavrolen
