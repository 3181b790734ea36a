// SPDX-License-Identifier: Apache-2.0
// diff: two descriptor sets compared field by field, through the model the
// report's walk makes of each: two files read as decode reads them, two
// devices of one stack, or the devices of two captures.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "base/utf_text.h"
#include "cli/cli_commands.h"
#include "cli/command_help.h"
#include "cli/command_output.h"
#include "cli/descriptor_input.h"
#include "cli/device_selector.h"
#include "cli/node_text.h"
#include "cli/stack_session.h"
#include "descriptors/descriptor_diff.h"
#include "descriptors/field_recorder.h"
#include "report/descriptor_walker.h"
#include "report/device_report.h"
#include "usb/topology_tree.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {
namespace {

using descriptors::DescriptorSet;
using descriptors::Difference;
using descriptors::DifferenceSide;

// As diff(1) ends: the sets are the same, they differ, or they could not be
// compared (a usage error, an input that cannot be read, no such device).
constexpr int kDiffSame = 0;
constexpr int kDiffDifferent = 1;
constexpr int kDiffTrouble = 2;

// The version of diff's JSON document; it grows when a member changes its
// meaning or goes away.
constexpr int kDiffJsonVersion = 1;

// runDiff's help, usageError and diffDecoded's call of readDescriptorInput share this text, so a
// new form or option belongs here as well as in kDiffHelpText.
constexpr const char* kDiffUsage =
    "Usage: kavrolen-cli diff --decode [INPUT] FILE1 FILE2 [--json]\n"
    "       kavrolen-cli [--simulate FILE | --demo] diff SELECTOR1 SELECTOR2 [--json]\n"
    "       kavrolen-cli diff --capture CAPTURE1 CAPTURE2 [SELECTOR] [--json]\n";

// The matching rules, the output marks and the exit codes are told here in prose only; nothing
// ties them to the code, so a change of kDiffSame, kDiffDifferent, kDiffTrouble or of the line
// format needs an edit here too.
constexpr const char* kDiffHelpText =
    "Compares two descriptor sets field by field and writes one line for each\n"
    "difference: the field's path (the buffer, the descriptor with what names it,\n"
    "the field), the two values with their meaning words, and the offset of each\n"
    "in its buffer ('~' a changed field); a descriptor, buffer, error or string\n"
    "that only one set holds is one line of its own ('-' the first set only, '+'\n"
    "the second only; a request that failed is the report's line with its error\n"
    "code):\n"
    "\n"
    "  ~ configuration 1 / interface 0 alt 0 / endpoint 0x81 / wMaxPacketSize:\n"
    "      0x0200 (512 Bytes) at 0x0016 -> 0x0040 (64 Bytes) at 0x0016\n"
    "  + configuration 1 / interface 1 alt 0: Interface Descriptor, 9 bytes at 0x0020\n"
    "  ~ string 2 (0x0409): \"Flash Stick\" -> \"Flash Stick 2\"\n"
    "\n"
    "(each difference is one line; the first is folded here). Descriptors are\n"
    "matched by what names them, not by where they stand: a configuration by its\n"
    "bConfigurationValue, an interface by its number and alternate setting, an\n"
    "endpoint by its address, a class-specific descriptor by its title and\n"
    "entity ID (bTerminalID, bUnitID, bClockID, bJackID, bFormatIndex, ...), a\n"
    "BOS capability by its type, and the others by their place among the\n"
    "descriptors of the same title below the same interface or endpoint (#2,\n"
    "#3). So a descriptor put in makes only itself differ (and the counts and\n"
    "lengths of the descriptors around it). Bytes of a descriptor that no field\n"
    "shows are compared too ('bytes'), and so are the bytes a walk could not\n"
    "split into descriptors (after a cut one).\n"
    "\n"
    "--decode FILE1 FILE2 compares raw descriptor bytes read as decode reads\n"
    "them (one of them may be '-', stdin); the offsets count from the first byte\n"
    "of each file. The input options, wherever they stand, go with both files:\n"
    "--symbol NAME names an ELF file's symbol and a C source's array alike.\n"
    "SELECTOR1 SELECTOR2 compare two devices or hubs of one stack,\n"
    "each named by one selector (N, a port path, -s X, -d X, --serial TEXT,\n"
    "--name TEXT or --class CLASS) that must choose one node; their strings, in\n"
    "every language, are compared too. --capture CAPTURE1 CAPTURE2 compares the\n"
    "devices and hubs of two captures (files of 'capture'): the ones SELECTOR\n"
    "chooses, or every one, paired by port path; one that only one capture holds\n"
    "is a line 'Only in CAPTURE: ...'. Each pair that differs starts with the\n"
    "lines '--- FIRST' and '+++ SECOND'. Both sets are read as the extended\n"
    "report reads them.\n"
    "\n"
    "%INPUT%"
    "\n"
    "Options:\n"
    "  --decode   compare two files of raw descriptor bytes\n"
    "  --capture  compare the devices of two capture files\n"
    "  --json     one JSON document instead: every comparison with its\n"
    "             differences\n"
    "\n"
    "Exit codes, as diff(1) has them: 0 the sets are the same, 1 they differ,\n"
    "2 trouble (a usage error, an input that cannot be read, a selector that\n"
    "does not choose one device).\n"
    "\n"
    "Examples:\n"
    "  kavrolen-cli diff --decode firmware-1.2.hex firmware-1.3.hex\n"
    "  kavrolen-cli diff --decode --symbol desc_configuration build/firmware.elf usb_desc.c\n"
    "  kavrolen-cli --demo diff 1-1 -d 4b56:0060\n"
    "  kavrolen-cli diff --capture before.json after.json 1-1.3\n";

// Filled by runDiff from left to right, checked there as a whole, then handed to one of the three
// forms. The forms rely on those checks and index `files` and `selectors` without looking at their
// sizes.
struct DiffOptions {
    bool decode = false;
    bool capture = false;
    bool json = false;
    DescriptorInputOptions input;
    // Set as soon as one input option is taken, so that runDiff can refuse it without --decode
    // once the whole command line is known; the mode may stand after the option.
    bool inputOptions = false;
    // In command-line order and never more than two: index 0 is the first set ('-'), index 1 the
    // second ('+'), and the "Only in" lines pick their file by that index.
    std::vector<std::string> files;         // --decode's and --capture's
    // Exactly two when diffDevices runs. With --capture runDiff puts in a default one when none
    // was given, because collectCapture and diffCaptures call front() unconditionally.
    std::vector<DeviceSelector> selectors;  // one for each selector argument, or --capture's one
    bool selected = false;
};

// The text goes to the error stream, so standard output stays empty for a reader of --json; the
// return value lets runDiff end with `return usageError(...)`.
int usageError(std::ostream& err, const std::string& message) {
    err << "kavrolen-cli: diff: " << message << '\n' << kDiffUsage;
    return kDiffTrouble;
}

// One pair of sets compared; a title is empty for a device only the other
// capture holds, whose "Only in" line names it by `onlyLine`.
struct Comparison {
    std::string firstTitle;
    std::string secondTitle;
    // Empty for two equal sets and also for a device that only one capture holds, so an empty list
    // alone does not mean "same": onlyOneSide() has to be asked too.
    std::vector<Difference> differences;
    std::string onlyLine;
    // The empty title is the marker itself, so a side that is there must have a title that is not
    // empty.
    bool onlyOneSide() const { return firstTitle.empty() || secondTitle.empty(); }
};

// ---- The sets ---------------------------------------------------------------

// The walk's text, which only the model needs, and only while a block is
// open: handed over and dropped between blocks, so that a large input's text
// is never held whole.
class DroppedText : public ReportSink {
public:
    void write(std::u16string_view) override {}
};

// The set of raw descriptor bytes, split and walked as decode walks them
// (with the extended report's decoders), its offsets the file's.
DescriptorSet decodedSet(const std::vector<std::uint8_t>& bytes) {
    // Declared before the recorder, which is built on set.model, so the model outlives the
    // recorder that refers to it.
    DescriptorSet set;
    descriptors::FieldRecorder recorder(set.model);
    DroppedText dropped;
    ReportWriter writer;
    writer.extendedReport = true;
    writer.recorder = &recorder;
    writer.sink = &dropped;
    writer.walkingFile = true;
    writer.recordErrors = false;
    const ByteView input(bytes.data(), bytes.size());
    // Raw bytes come without a device to ask for its strings, so the walks get an empty list.
    const StringList noStrings;
    // One writer and one recorder serve all spans, so the buffers of later spans are added to the
    // same model behind those of earlier ones.
    for (const WalkSpan& span : splitDescriptorSet(input, true)) {
        walkDescriptors(writer, input.from(span.offset), span.length, noStrings);
        // resize() fills only the new places, so the buffers this walk added get this span's
        // offset and the earlier ones keep theirs. If a span at 0 adds one buffer and a span at 18
        // adds two, the starts become {0} and then {0, 18, 18}. The two lists must stay equally
        // long, since a buffer finds its start by its index.
        set.bufferStarts.resize(set.model.buffers.size(), span.offset);
    }
    writer.finishStream();
    return set;
}

// A chosen device or hub of an enumerated stack, collected.
struct CollectedNode {
    // The key by which diffCaptures pairs the devices of two captures.
    std::string portPath;
    // Heads the comparison after '---' or '+++'; for a capture collectCapture puts the file's path
    // in front.
    std::string title;
    std::string line;  // as list or tree names it, without the capture's name
    DeviceSnapshot snapshot;
};

// The two callers use it differently: diffDevices ends with an error for another kind of node,
// since the user named that node, while collectCapture leaves such nodes out silently.
bool isOnPort(const SelectedNode& node) {
    return node.entry.kind == NodeKind::Device || node.entry.kind == NodeKind::ExternalHub;
}

// Collects `node`; false, with the reason on stderr, when it cannot be.
bool collect(UsbTopology& topology, const SelectedNode& node, CommandStreams streams,
             CollectedNode& collected) {
    const std::u16string label = nodeLabel(topology, node.entry);
    // The path and the title are set before the descriptors are read, because the error message
    // below names the device by its title. After a failure `collected` is therefore partly filled,
    // and the callers give it up.
    collected.portPath = nodeOf(topology, node.entry).identity.portPath;
    // A node with a list number is titled by its line in the list; 0 means it has none, and the
    // tree's line is taken instead.
    collected.title =
        node.listNumber != 0 ? listLine(topology, node, label) : nodeLine(topology, node, label);
    const WnResult result = topology.collectSnapshot(targetOf(node.entry), collected.snapshot);
    if (result != wn_error::kSuccess) {
        // "0x", eight hexadecimal digits and the terminating zero need 11 of the 16 bytes.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", result);
        streams.err << "kavrolen-cli: diff: " << visibleControls(collected.title)
                    << ": the descriptors could not be collected (error " << code << ")\n";
        return false;
    }
    return true;
}

// Enumerates a stack with the extended report's reads.
bool openStack(const BackendChoice& choice, CommandStreams streams, UsbTopology& topology) {
    // On failure the callers just end with kDiffTrouble and add no message of their own.
    if (!enumerateChosen(choice, streams, topology)) {
        return false;
    }
    // Set before the callers collect a snapshot, so that both sides of a comparison are read in
    // the same way; a side read without it could differ by what was read and not by what the
    // device holds.
    topology.setExtendedReport(true);
    return true;
}

// ---- The output -------------------------------------------------------------

nlohmann::ordered_json sideJson(const std::optional<DifferenceSide>& side) {
    // A side that is not there becomes null instead of a missing member, so a reader of the
    // document finds both "first" and "second" in every difference.
    if (!side) {
        return nullptr;
    }
    return {{"offset", side->offset},
            {"length", side->length},
            {"shown", utf16ToUtf8(side->shown)},
            {"words", utf16ToUtf8(side->words)}};
}

nlohmann::ordered_json titleJson(const std::string& title) {
    // Both branches are spelled out as ordered_json because the two arms of ?: need one common
    // type, which nullptr and a std::string do not have.
    return title.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(title);
}

// Shared end of the three forms: it writes the result and turns it into the exit code, so a form
// returns its value unchanged.
int writeComparisons(const DiffOptions& options, const std::vector<Comparison>& comparisons,
                     CommandStreams streams) {
    // Worked out before anything is written, since the JSON document states it ahead of the list,
    // and the exit code needs it in both formats. Two equal pairs and one device without a partner
    // give true.
    bool different = false;
    for (const Comparison& c : comparisons) {
        different = different || c.onlyOneSide() || !c.differences.empty();
    }
    if (options.json) {
        // ordered_json keeps the members in the order they are put in, so the order of these
        // statements is the order in the document.
        nlohmann::ordered_json root;
        root["format"] = {{"name", "kavrolen-diff"}, {"version", kDiffJsonVersion}};
        root["kind"] = "diff";
        root["different"] = different;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        // Equal pairs are listed here too, with "same" true and an empty list; the text form
        // leaves them out.
        for (const Comparison& c : comparisons) {
            // Made an array explicitly: a default-made value with nothing pushed into it would be
            // written as null and not as [].
            nlohmann::ordered_json differences = nlohmann::ordered_json::array();
            for (const Difference& d : c.differences) {
                differences.push_back({{"change", std::string(changeName(d.change))},
                                       {"subject", std::string(subjectName(d.subject))},
                                       {"path", utf16ToUtf8(d.path)},
                                       {"name", utf16ToUtf8(d.name)},
                                       {"first", sideJson(d.first)},
                                       {"second", sideJson(d.second)},
                                       {"line", utf16ToUtf8(differenceLine(d))}});
            }
            // "same" has to ask onlyOneSide() as well, or a device that one capture lacks would
            // count as equal because its list of differences is empty.
            list.push_back({{"first", titleJson(c.firstTitle)},
                            {"second", titleJson(c.secondTitle)},
                            {"same", !c.onlyOneSide() && c.differences.empty()},
                            {"differences", std::move(differences)}});
        }
        root["comparisons"] = std::move(list);
        streams.out << jsonWithEscapedControls(jsonDocumentText(root));
    } else {
        // Pairs come first and the "Only in" lines after them in a pass of their own, whatever
        // their order in `comparisons`. When nothing differs, neither pass writes a line: the
        // output is empty and the exit code 0.
        for (const Comparison& c : comparisons) {
            if (c.onlyOneSide() || c.differences.empty()) {
                continue;
            }
            streams.out << "--- " << visibleControls(c.firstTitle) << "\n+++ "
                        << visibleControls(c.secondTitle) << '\n';
            for (const Difference& d : c.differences) {
                streams.out << visibleControls(utf16ToUtf8(differenceLine(d))) << '\n';
            }
        }
        for (const Comparison& c : comparisons) {
            if (c.onlyOneSide()) {
                // The side with a title is the one that holds the device: an empty secondTitle
                // gives true and names files[0]. Only diffCaptures makes such comparisons, and
                // runDiff has made sure of two files by then.
                const bool first = !c.firstTitle.empty();
                streams.out << "Only in " << visibleControls(options.files[first ? 0 : 1]) << ": "
                            << visibleControls(c.onlyLine) << '\n';
            }
        }
    }
    // Flushed before the state is tested, because a write that fails may show only when the
    // buffered text goes out.
    streams.out.flush();
    if (!streams.out) {
        // Nothing said what differs: trouble, as diff(1) has it.
        (void)finishOutput(streams.out, streams.err, kExitFailure);
        // The code is chosen here and finishOutput's result dropped, since diff's exit codes have
        // meanings of their own and a failed write must not read as "they differ".
        return kDiffTrouble;
    }
    return different ? kDiffDifferent : kDiffSame;
}

// ---- The three forms --------------------------------------------------------

int diffDecoded(DiffOptions& options, CommandStreams streams) {
    std::vector<Comparison> comparisons(1);
    DescriptorSet sets[2];
    for (int k = 0; k < 2; ++k) {
        // Only the file changes from round to round, so the format, symbol and range options apply
        // to both. This is why `options` is not const here, and inputName below needs the file
        // still in place.
        options.input.file = options.files[static_cast<std::size_t>(k)];
        std::vector<std::uint8_t> bytes;
        // Whatever code the reader gives, diff ends with its own for trouble; handing the code on
        // could make an unreadable file look like a difference.
        if (readDescriptorInput(options.input, "diff", kDiffUsage, streams, bytes) != kExitOk) {
            return kDiffTrouble;
        }
        sets[k] = decodedSet(bytes);
        (k == 0 ? comparisons[0].firstTitle : comparisons[0].secondTitle) =
            inputName(options.input);
    }
    // The order of the arguments decides the direction: what only sets[0] holds is '-', what only
    // sets[1] holds is '+'.
    comparisons[0].differences = compareSets(sets[0], sets[1]);
    return writeComparisons(options, comparisons, streams);
}

int diffDevices(const BackendChoice& choice, const DiffOptions& options, CommandStreams streams) {
    // One enumeration serves both selectors, so they are resolved against the same state of the
    // stack.
    UsbTopology topology;
    if (!openStack(choice, streams, topology)) {
        return kDiffTrouble;
    }
    CollectedNode nodes[2];
    for (std::size_t k = 0; k < 2; ++k) {
        const DeviceSelector& selector = options.selectors[k];
        // The selector must leave exactly one node. None, several, or one that is not on a port
        // each end with a message and kDiffTrouble before its descriptors are read. Two selectors
        // that choose the same node are accepted; it is then collected twice and compared with
        // itself.
        const std::vector<SelectedNode> chosen =
            selectNodes(topology, selector, SelectionScope::DevicesAndHubs);
        if (chosen.empty()) {
            streams.err << "kavrolen-cli: diff: " << noMatchMessage(topology, selector) << '\n';
            return kDiffTrouble;
        }
        if (chosen.size() > 1) {
            streams.err << "kavrolen-cli: diff: " << describeSelector(selector) << " chooses "
                        << chosen.size() << " devices; name one\n";
            return kDiffTrouble;
        }
        if (!isOnPort(chosen.front())) {
            streams.err << "kavrolen-cli: diff: " << describeSelector(selector)
                        << " is not a device or hub on a port; only those have descriptors\n";
            return kDiffTrouble;
        }
        if (!collect(topology, chosen.front(), streams, nodes[k])) {
            return kDiffTrouble;
        }
    }
    std::vector<Comparison> comparisons(1);
    comparisons[0].firstTitle = nodes[0].title;
    comparisons[0].secondTitle = nodes[1].title;
    comparisons[0].differences =
        compareSets(descriptorSet(nodes[0].snapshot), descriptorSet(nodes[1].snapshot));
    return writeComparisons(options, comparisons, streams);
}

// The devices and hubs of one capture that the selector chooses (every one
// without a selector), collected.
bool collectCapture(const std::string& path, const DiffOptions& options, CommandStreams streams,
                    std::vector<CollectedNode>& collected) {
    BackendChoice choice;
    // A capture is opened through the same backend as a simulated stack, so enumeration, selection
    // and collecting work as they do for diffDevices.
    choice.kind = BackendChoice::Kind::SimulatedFile;
    choice.fixturePath = path;
    UsbTopology topology;
    if (!openStack(choice, streams, topology)) {
        return false;
    }
    const DeviceSelector& selector = options.selectors.front();
    // Without a selector the whole tree is asked for and the filter below reduces it to what sits
    // on a port; with one, the scope is the same as in diffDevices, though several matches are
    // allowed.
    std::vector<SelectedNode> chosen = selectNodes(
        topology, selector,
        selector.choosesEverything() ? SelectionScope::EveryNode : SelectionScope::DevicesAndHubs);
    std::erase_if(chosen, [](const SelectedNode& n) { return !isOnPort(n); });
    for (const SelectedNode& node : chosen) {
        CollectedNode c;
        if (!collect(topology, node, streams, c)) {
            // One device that cannot be collected gives up the whole capture, and diffCaptures
            // then ends with trouble rather than comparing an incomplete set.
            return false;
        }
        // Copied before the path is put in front. The other way round, the "Only in" line, which
        // already names the file, would name it twice.
        c.line = c.title;
        c.title = path + ": " + c.title;
        collected.push_back(std::move(c));
    }
    return true;
}

int diffCaptures(const DiffOptions& options, CommandStreams streams) {
    std::vector<CollectedNode> sides[2];
    for (std::size_t k = 0; k < 2; ++k) {
        if (!collectCapture(options.files[k], options, streams, sides[k])) {
            return kDiffTrouble;
        }
    }
    // With a selector, a side without a match is trouble, as the user asked for a device that is
    // not there. Without one, an empty capture is a valid side, and the devices of the other
    // become "Only in" lines.
    if (!options.selectors.front().choosesEverything() && (sides[0].empty() || sides[1].empty())) {
        for (std::size_t k = 0; k < 2; ++k) {
            // The same capture twice is said once.
            if (sides[k].empty() && (k == 0 || options.files[1] != options.files[0])) {
                streams.err << "kavrolen-cli: diff: no device of '" << options.files[k]
                            << "' matches " << describeSelector(options.selectors.front()) << '\n';
            }
        }
        return kDiffTrouble;
    }
    std::vector<Comparison> comparisons;
    // Appends a pair with an empty onlyLine; `a` must come from the first capture and `b` from the
    // second.
    const auto compare = [&](const CollectedNode& a, const CollectedNode& b) {
        comparisons.push_back({a.title,
                               b.title,
                               compareSets(descriptorSet(a.snapshot), descriptorSet(b.snapshot)),
                               {}});
    };
    // One chosen in each: the same device, wherever it is plugged in.
    if (!options.selectors.front().choosesEverything() && sides[0].size() == 1 &&
        sides[1].size() == 1) {
        // Port paths are not looked at here: a device chosen at 1-1.3 in the first capture and at
        // 1-2 in the second makes one pair. As soon as either side has two matches, the pairing
        // below by port path applies.
        compare(sides[0].front(), sides[1].front());
        return writeComparisons(options, comparisons, streams);
    }
    // One flag for each node of the second capture, so a node is used in one pair at most and the
    // leftovers can be told at the end. With 1-1 and 1-2 in the first capture and 1-2 and 1-4 in
    // the second, the result is 1-1 only in the first, the pair 1-2, and 1-4 only in the second.
    std::vector<bool> paired(sides[1].size(), false);
    for (const CollectedNode& a : sides[0]) {
        bool found = false;
        for (std::size_t j = 0; j < sides[1].size() && !found; ++j) {
            if (!paired[j] && sides[1][j].portPath == a.portPath) {
                paired[j] = true;
                found = true;
                compare(a, sides[1][j]);
            }
        }
        if (!found) {
            // The second title stays empty, which marks the device as missing there; the last
            // member is the line without the file's path.
            comparisons.push_back({a.title, {}, {}, a.line});
        }
    }
    for (std::size_t j = 0; j < sides[1].size(); ++j) {
        if (!paired[j]) {
            comparisons.push_back({{}, sides[1][j].title, {}, sides[1][j].line});
        }
    }
    return writeComparisons(options, comparisons, streams);
}

}  // namespace

// Works in two steps: the loop sorts the arguments into `options`, then the checks below judge the
// combination and one form runs. Checks of how options go together wait until the loop is done,
// because options may stand in different orders.
int runDiff(const BackendChoice& backend, const Arguments& args, CommandStreams streams) {
    DiffOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone '-' is too short to be an option and so can be a file name; after "--" no word is
        // an option, which lets a file name start with a dash.
        const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (option && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (option && (arg == "-h" || arg == "--help")) {
            streams.out << helpWithInput(kDiffUsage, kDiffHelpText) << '\n' << controlsHelp();
            // Help that could not be written is trouble; the general exit code is translated, as
            // diff uses its own.
            return finishOutput(streams.out, streams.err, kExitOk) == kExitOk ? kDiffSame
                                                                              : kDiffTrouble;
        }
        if (option && arg == "--decode") {
            // Takes effect from here on: only words after --decode or --capture are collected as
            // files, while a plain word before it goes to the selectors.
            options.decode = true;
            continue;
        }
        if (option && arg == "--capture") {
            options.capture = true;
            continue;
        }
        if (option && arg == "--json") {
            options.json = true;
            continue;
        }
        std::string error;
        if (option) {
            // Input options are tried before selectors. The `continue` goes on with the next
            // argument of the loop, while `break` leaves only this switch and lets the word be
            // tried further down.
            switch (takeInputArgument(args, i, options.input, error)) {
                case InputArgument::Taken:
                    options.inputOptions = true;
                    continue;
                case InputArgument::Invalid:
                    return usageError(streams.err, error);
                case InputArgument::NotMine:
                    break;
            }
        }
        // The files of --decode and --capture come first; the rest are
        // selectors (--decode takes none).
        const bool files = options.decode || options.capture;
        // The first two plain words after the mode are the files; options may stand between them.
        // A third plain word falls through to the selectors.
        if (files && options.files.size() < 2 && (!option || arg == "-")) {
            if (arg.empty()) {
                return usageError(streams.err, "an empty file name ('-' reads stdin)");
            }
            options.files.push_back(arg);
            continue;
        }
        // Behind "--" only file names are accepted: in "diff -- 1-1 1-2" the word 1-1 already ends
        // with this error.
        if (optionsEnded) {
            return usageError(streams.err, "unexpected argument '" + arg + "'");
        }
        // Two selectors of one word (or option and value) each, or --capture's
        // one selector of any number of them.
        if (!options.capture || options.selectors.empty()) {
            // "1-1 -d 4b56:0060" makes two selectors, one for each device; after --capture the
            // same words would both go into one. The entry is made before the word is known to be
            // a selector, which does no harm, since a word that is not one ends the command below.
            options.selectors.emplace_back();
        }
        switch (takeSelectorArgument(args, i, options.selectors.back(), error)) {
            case SelectorArgument::Taken:
                options.selected = true;
                continue;
            case SelectorArgument::Invalid:
                return usageError(streams.err, error);
            case SelectorArgument::NotMine:
                break;
        }
        return usageError(streams.err, option ? "unknown option '" + arg + "'"
                                              : "unexpected argument '" + arg + "'");
    }
    if (options.decode && options.capture) {
        return usageError(streams.err, "--decode and --capture exclude each other");
    }
    if (options.decode || options.capture) {
        const char* mode = options.decode ? "--decode" : "--capture";
        // These two forms never use `backend`, so a stack chosen with --simulate or --demo is
        // refused instead of being ignored.
        if (backend.kind != BackendChoice::Kind::Live) {
            return usageError(streams.err, std::string(mode) +
                                               " reads its own files; --simulate and --demo "
                                               "choose the stack of SELECTOR1 SELECTOR2");
        }
        // The loop stops collecting at two, so past this check there are exactly two files.
        if (options.files.size() < 2) {
            return usageError(streams.err, std::string(mode) + " needs two files" +
                                               (options.decode ? " ('-' for stdin)" : ""));
        }
        if (options.decode && options.selected) {
            // front() exists here: `selected` is set only after an entry has been put into
            // `selectors`.
            return usageError(streams.err, "--decode compares files, not " +
                                               describeSelector(options.selectors.front()));
        }
    }
    // Holds for --capture as well as for the form with two selectors, as only diffDecoded reads
    // options.input.
    if (options.inputOptions && !options.decode) {
        return usageError(streams.err,
                          "the input options (--hex, --binary, --c, --ihex, --srec, --symbol, "
                          "--at, --length) go with --decode");
    }
    if (options.decode) {
        // Standard input can be read through only once, so the second set would find nothing left.
        if (options.files[0] == "-" && options.files[1] == "-") {
            return usageError(streams.err, "only one of the files can be '-' (stdin)");
        }
        return diffDecoded(options, streams);
    }
    if (options.capture) {
        // Stands for "no selector given", so that the capture form can ask front() in either case.
        if (options.selectors.empty()) {
            options.selectors.emplace_back();
        }
        return diffCaptures(options, streams);
    }
    // Reached only without a mode. It catches a bare "diff" with no selector as well as one or
    // three of them, and diffDevices then indexes both without a check.
    if (options.selectors.size() != 2) {
        return usageError(streams.err,
                          "name two devices (N from 'list', a port path, -s, -d, --serial, "
                          "--name or --class: one each), --decode FILE1 FILE2 or --capture "
                          "CAPTURE1 CAPTURE2");
    }
    return diffDevices(backend, options, streams);
}

}  // namespace kavrolen::cli
