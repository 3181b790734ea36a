// SPDX-License-Identifier: Apache-2.0
// What reaches a terminal: control characters of device strings are shown as
// \xHH on stdout (list, tree, check, report, decode), never written as they
// are; the report's own line ends and tabs stay; -o and capture keep the
// exact text; JSON escapes them as JSON does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/utf_text.h"
#include "cli/cli_commands.h"
#include "cli/command_output.h"
#include "cli_run.h"
#include "test_support.h"

namespace kavrolen::cli {
namespace {

using test::hexBytes;
using namespace std::string_literals;

using in_process::CliRun;
using in_process::Command;
using in_process::run;

BackendChoice controlStrings() {
    return {BackendChoice::Kind::SimulatedFile,
            std::string(KAVROLEN_SOURCE_DIR) + "/tests/fixtures/stacks/control_strings.json"};
}

// The fixture's product and manufacturer strings (UTF-8), and how they show.
const std::string kProduct =
    "\x1B]0;TITLE\x07\x1B[2JEvil\r\nidVendor\t0x0000\x7F\xC2\x9B"
    "31m";
const std::string kProductShown =
    "\\x1B]0;TITLE\\x07\\x1B[2JEvil\\x0D\\x0AidVendor\\x090x0000\\x7F\\x9B31m";
const std::string kMaker = "Maker\x1B[1A\x1B[2K";
const std::string kMakerShown = "Maker\\x1B[1A\\x1B[2K";

// Empty when `text` holds no control but LF, the tabs `tabs` allows and, with
// `crlf`, CR before LF; else where the first other one is.
std::string firstRawControl(const std::string& text, bool tabs, bool crlf) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool lineEnd =
            c == '\n' || (crlf && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (((c < 0x20 || c == 0x7F) && !lineEnd && !(tabs && c == '\t')) || c1) {
            return "byte " + std::to_string(c) + " at " + std::to_string(i) + ": " +
                   text.substr(i > 40 ? i - 40 : 0, 80);
        }
    }
    return {};
}

TEST(TerminalText, ControlsShowAsTheirHexCode) {
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string shown;
    };
    const Case cases[] = {
        {"ESC and BEL", u"\x1B]0;T\a", u"\\x1B]0;T\\x07"},
        {"line breaks and tabs inside a string", u"a\r\nb\tc", u"a\\x0D\\x0Ab\\x09c"},
        {"DEL and the C1 controls", u"\x7F\x80\x9B\x9F", u"\\x7F\\x80\\x9B\\x9F"},
        {"printable text beyond ASCII, and a backslash, stay", u"Kopfh\u00F6rer \u00A0\\x1B \u20AC",
         u"Kopfh\u00F6rer \u00A0\\x1B \u20AC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16ToUtf8(visibleControls(c.text)), utf16ToUtf8(c.shown)) << c.name;
        EXPECT_EQ(visibleControls(utf16ToUtf8(c.text)), utf16ToUtf8(c.shown)) << c.name;
    }
    // A zero unit stays in report text, which ends a string at it; a line of
    // list or tree shows it.
    const std::u16string zero = u"a\0b"s;
    EXPECT_EQ(visibleControls(zero), zero);
    EXPECT_EQ(visibleControls(utf16ToUtf8(zero)), "a\\x00b");
}

TEST(TerminalText, TheReportKeepsItsOwnLineEndsAndTabs) {
    const std::u16string text = u"0x01\tbLength\r\nlone\rCR, lone\nLF, zero \0.\r\n"s;
    EXPECT_EQ(standardOutputReport(text, LineEnds::Lf),
              std::string("0x01\tbLength\nlone\\x0DCR, lone\nLF, zero \\x00.\n"));
    EXPECT_EQ(standardOutputReport(text, LineEnds::CrLf),
              std::string("0x01\tbLength\r\nlone\\x0DCR, lone\nLF, zero \\x00.\r\n"));
}

// Report text converted in pieces reads as the text converted at once, for
// every place a piece may end: between CR and LF, inside a surrogate pair,
// beside controls and the four-unit runs of printable ASCII.
TEST(TerminalText, TheReportConvertsTheSameInPieces) {
    const std::u16string text =
        u"0x01\tbLength\r\nabcd\x1F\x20\x7E\x7F\x80\x9F\xA0\x100xyz\r\r\n\xD83D\xDE00 "
        u"\xD83D.\xDE00\r\n\x2028 \x00 end\r"s;
    const std::string shownLf =
        "0x01\tbLength\nabcd\\x1F ~\\x7F\\x80\\x9F\xC2\xA0\xC4\x80xyz\\x0D\n\xF0\x9F\x98\x80 "
        "\xEF\xBF\xBD.\xEF\xBF\xBD\n\xE2\x80\xA8 \\x00 end\\x0D";
    EXPECT_EQ(standardOutputReport(text, LineEnds::Lf), shownLf);
    for (const LineEnds ends : {LineEnds::Lf, LineEnds::CrLf}) {
        const std::string whole = standardOutputReport(text, ends);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            for (std::size_t second = cut; second <= text.size(); second += 3) {
                StandardOutputText converter(ends);
                std::string out;
                converter.convert(std::u16string_view(text).substr(0, cut), out);
                converter.convert(std::u16string_view(text).substr(cut, second - cut), out);
                converter.convert(std::u16string_view(text).substr(second), out);
                converter.finish(out);
                ASSERT_EQ(out, whole) << "cut at " << cut << " and " << second;
            }
        }
        // One unit a piece never meets a run of four.
        StandardOutputText converter(ends);
        std::string out;
        for (const char16_t unit : text) {
            converter.convert(std::u16string_view(&unit, 1), out);
        }
        converter.finish(out);
        EXPECT_EQ(out, whole);
    }
}

TEST(TerminalText, JsonWritesDelAndC1ControlsEscaped) {
    const nlohmann::json value = std::string("a\x1B\x7F\xC2\x9B\xC2\xA0\xC3\xBC");
    const std::string escaped = jsonWithEscapedControls(value.dump());
    EXPECT_EQ(escaped, "\"a\\u001b\\u007f\\u009b\xC2\xA0\xC3\xBC\"");
    EXPECT_EQ(nlohmann::json::parse(escaped), value);
}

TEST(TerminalText, DeviceStringsShowVisiblyInEveryCommand) {
    struct Case {
        Command command;
        Arguments args;
        bool tabs;  // the report's own
        bool crlf;
    };
    const Case cases[] = {
        {runList, {}, false, false},
        {runList, {"--hubs"}, false, false},
        {runTree, {}, false, false},
        {runTree, {"-v"}, false, false},
        {runCheck, {"all"}, false, false},
        {runReport, {"1"}, true, false},
        {runReport, {"1", "--extended"}, true, false},
        {runReport, {"all", "--crlf"}, true, true},
        {runReport, {"1", "--extended", "--crlf"}, true, true},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.command, controlStrings(), c.args);
        const std::string what = c.args.empty() ? "(no arguments)" : c.args[0];
        ASSERT_EQ(r.code, kExitOk) << what << r.err;
        EXPECT_EQ(firstRawControl(r.out, c.tabs, c.crlf), "") << what;
        EXPECT_EQ(firstRawControl(r.err, false, false), "") << what;
        EXPECT_NE(r.out.find(kProductShown), std::string::npos) << what << "\n" << r.out;
    }
    // The tree's driver name is device data too.
    EXPECT_NE(run(runTree, controlStrings(), {}).out.find("Driver=evil\\x1B[5m"),
              std::string::npos);
    // The reports' string annotations, and every string of the extended one.
    const std::string extended = run(runReport, controlStrings(), {"1", "--extended"}).out;
    for (const std::string& row : {"0x02\tiProduct   (" + kProductShown + ")\n",
                                   "0x01\tiManufacturer   (" + kMakerShown + ")\n",
                                   "   (" + kProductShown + ")\n\nWhole Device"}) {
        EXPECT_NE(extended.find(row), std::string::npos) << row << "\n" << extended;
    }
    // A line break inside the string starts no line of its own.
    EXPECT_EQ(extended.find("\nidVendor\t0x0000"), std::string::npos);
}

TEST(TerminalText, FilesAndJsonKeepTheExactStrings) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kavrolen-terminal-text-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    // -o writes the saved bytes (single-byte text, so U+009B is the byte
    // 0x9B); --crlf on stdout is the same text but for the strings' controls.
    const auto saved = dir / "report.txt";
    ASSERT_EQ(run(runReport, controlStrings(), {"1", "--extended", "-o", saved.string()}).code,
              kExitOk);
    const std::string bytes = read(saved);
    std::u16string units(bytes.begin(), bytes.end());
    for (char16_t& u : units) {
        u = static_cast<unsigned char>(u);
    }
    std::string expected = utf16ToUtf8(units);
    // The extended report's location block names the interface's driver,
    // whose name holds a control too.
    const std::string driver = "Drivers: evil\x1B[5m";
    const std::string driverShown = "Drivers: evil\\x1B[5m";
    for (const auto& [raw, shown] :
         {std::pair{kProduct, kProductShown}, {kMaker, kMakerShown}, {driver, driverShown}}) {
        ASSERT_NE(expected.find(raw), std::string::npos) << raw;
        for (std::size_t at = expected.find(raw); at != std::string::npos;
             at = expected.find(raw, at + shown.size())) {
            expected.replace(at, raw.size(), shown);
        }
    }
    EXPECT_EQ(run(runReport, controlStrings(), {"1", "--extended", "--crlf"}).out,
              expected + "\r\n");

    // A capture records the strings as they are and replays them so.
    const auto capture = dir / "stack.json";
    ASSERT_EQ(run(runCapture, controlStrings(), {capture.string()}).code, kExitOk);
    const BackendChoice replay{BackendChoice::Kind::SimulatedFile, capture.string()};
    EXPECT_EQ(run(runList, replay, {}).out, run(runList, controlStrings(), {}).out);

    // JSON holds the exact strings, its text no raw control.
    for (const auto& [command, args] : {std::pair<Command, Arguments>{runList, {"--json"}},
                                        {runTree, {"-v", "--json"}},
                                        {runReport, {"1", "--json"}},
                                        {runCheck, {"1", "--json"}}}) {
        const CliRun r = run(command, controlStrings(), args);
        EXPECT_EQ(firstRawControl(r.out, false, false), "") << args[0];
        EXPECT_NE(r.out.find("\\u001b]0;TITLE\\u0007"), std::string::npos) << r.out;
    }
    const nlohmann::json list =
        nlohmann::json::parse(run(runList, controlStrings(), {"--json"}).out);
    EXPECT_EQ(list["nodes"][0]["label"], kProduct + " (VID=0x5A17 PID=0x000E)");
    std::filesystem::remove_all(dir);
}

TEST(TerminalText, DecodeOfAStringDescriptorWritesNoControl) {
    // A string descriptor (USB 2.0 §9.6.7) whose bString is ESC ] 0 ; T BEL
    // ESC [ 2 J.
    const std::vector<std::uint8_t> bytes =
        hexBytes("16 03 1B 00 5D 00 30 00 3B 00 54 00 07 00 1B 00 5B 00 32 00 4A 00");
    for (const Arguments& args : {Arguments{}, Arguments{"--extended"}, Arguments{"--crlf"}}) {
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(runDecode(args, CommandStreams{in, out, err}), kExitOk) << err.str();
        EXPECT_EQ(firstRawControl(out.str(), true, !args.empty() && args[0] == "--crlf"), "");
        EXPECT_NE(out.str().find("0x16 0x03 0x1B 0x00 0x5D"), std::string::npos) << out.str();
    }
}

}  // namespace
}  // namespace kavrolen::cli
