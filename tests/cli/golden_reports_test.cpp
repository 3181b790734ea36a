// SPDX-License-Identifier: Apache-2.0
// End-to-end reports of whole devices. The audio descriptor sets of the demo
// stack (src/usb/sim/demo) and the sample keyboard are decoded the way
// `kavrolen-cli decode` decodes them, and the text must equal its golden file in
// tests/fixtures/expected byte for byte, CR LF line breaks included. The golden
// files were checked line by line against the report rules; a change in any
// decoder that touches these devices shows up here as the first line that
// differs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "cli/cli_commands.h"
#include "cli/descriptor_input.h"
#include "report/descriptor_walker.h"
#include "report/text_encoding.h"
#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen::cli {
namespace {

using test::hexBytes;
using test::readSourceFile;
using test::stringEntry;

constexpr const char* kExpectedDir = "tests/fixtures/expected/";

// A line with its CR and tabs made visible.
std::string visible(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Empty when the texts are equal; otherwise the first line (counted from 1)
// where they part, in both versions.
std::string quoted(const std::string& text) {
    std::string out(1, '"');
    out.append(text);
    out.push_back('"');
    return out;
}

std::string firstDifference(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return {};
    }
    const std::vector<std::string> a = linesOf(actual);
    const std::vector<std::string> e = linesOf(expected);
    std::size_t i = 0;
    while (i < a.size() && i < e.size() && a[i] == e[i]) {
        ++i;
    }
    std::ostringstream out;
    out << "first difference at line " << i + 1
        << "\n  expected: " << (i < e.size() ? quoted(visible(e[i])) : "(end of text)")
        << "\n  actual:   " << (i < a.size() ? quoted(visible(a[i])) : "(end of text)");
    return out.str();
}

struct GoldenCase {
    const char* golden;
    // Hex files whose texts are joined, in order, into the decode input.
    std::vector<const char*> inputs;
    // Decoded as `decode --extended` does.
    bool extended = false;
};

const GoldenCase kGoldenCases[] = {
    {"audio10_headset.txt", {"src/usb/sim/demo/audio10_headset.hex"}},
    // The device and configuration, then the qualifier and the other speed
    // configuration: four walks that share one decoding state.
    {"audio20_interface.txt",
     {"src/usb/sim/demo/audio20_interface.hex",
      "src/usb/sim/demo/audio20_interface_other_speed.hex"}},
    {"midi_device.txt", {"src/usb/sim/demo/midi_device.hex"}},
    {"keyboard.txt", {"docs/samples/keyboard.hex"}},
    // The extended report of devices whose class descriptors only it decodes.
    {"uvc_webcam_extended.txt", {"src/usb/sim/demo/uvc_webcam.hex"}, true},
    {"audio30_headset_extended.txt", {"src/usb/sim/demo/audio30_headset.hex"}, true},
    {"cdc_functions_extended.txt", {"src/usb/sim/demo/cdc_functions.hex"}, true},
    {"smartcard_reader_extended.txt", {"src/usb/sim/demo/smartcard_reader.hex"}, true},
    {"ipp_printer_extended.txt", {"src/usb/sim/demo/ipp_printer.hex"}, true},
    {"uas_disk_extended.txt", {"src/usb/sim/demo/uas_disk.hex"}, true},
    // A SuperSpeed device (bMaxPower in 8 mA units) and its BOS set, walked
    // over its wTotalLength with its whole dump.
    {"superspeed_logger_extended.txt",
     {"src/usb/sim/demo/superspeed_logger.hex", "src/usb/sim/demo/superspeed_logger_bos.hex"},
     true},
};

TEST(GoldenReports, DecodeCommandWritesTheGoldenText) {
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.golden);
        std::string input;
        for (const char* file : c.inputs) {
            input += readSourceFile(file);
        }
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        // --crlf gives the report's own bytes on stdout; without it the lines
        // end in LF.
        Arguments args = c.extended ? Arguments{"--extended"} : Arguments{};
        args.push_back("--crlf");
        EXPECT_EQ(runDecode(args, CommandStreams{in, out, err}), kExitOk);
        EXPECT_EQ(err.str(), "");
        const std::string expected = readSourceFile(std::string(kExpectedDir) + c.golden);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(firstDifference(out.str(), expected), "");

        args.pop_back();
        std::istringstream again(input);
        std::ostringstream lf;
        EXPECT_EQ(runDecode(args, CommandStreams{again, lf, err}), kExitOk);
        std::string expectedLf = expected;
        std::erase(expectedLf, '\r');
        EXPECT_EQ(firstDifference(lf.str(), expectedLf), "");
    }
}

// The strings of the headset as the string scan collects them: string
// descriptor 0 with its two languages, then every index in English and German
// in the order the descriptors name them. The microphone terminal's name
// exists in German only.
StringList headsetStrings() {
    constexpr std::uint16_t kEnglish = 0x0409;
    constexpr std::uint16_t kGerman = 0x0407;
    StringList strings;
    strings.push_back(stringEntry(0, 0x0000, std::u16string{kEnglish, kGerman}));
    strings.push_back(stringEntry(1, kEnglish, u"Example Audio Works"));
    strings.push_back(stringEntry(1, kGerman, u"Example Audio Works"));
    strings.push_back(stringEntry(2, kEnglish, u"USB Headset H2"));
    strings.push_back(stringEntry(2, kGerman, u"USB-Headset H2"));
    strings.push_back(stringEntry(3, kEnglish, u"Headset"));
    strings.push_back(stringEntry(3, kGerman, u"Kopfh\u00F6rer mit Mikrofon"));
    strings.push_back(stringEntry(6, kEnglish, u"Playback Volume"));
    strings.push_back(stringEntry(6, kGerman, u"Wiedergabelautst\u00E4rke"));
    strings.push_back(stringEntry(5, kEnglish, u"Headphones"));
    strings.push_back(stringEntry(5, kGerman, u"Kopfh\u00F6rer"));
    strings.push_back(stringEntry(4, kGerman, u"Mikrofon"));
    strings.push_back(stringEntry(7, kEnglish, u"Capture Volume"));
    strings.push_back(stringEntry(7, kGerman, u"Aufnahmelautst\u00E4rke"));
    return strings;
}

TEST(GoldenReports, StringAnnotationsOfAWholeDevice) {
    const std::vector<std::uint8_t> bytes =
        hexBytes(readSourceFile("src/usb/sim/demo/audio10_headset.hex"));
    const ByteView input(bytes.data(), bytes.size());
    const StringList strings = headsetStrings();
    ReportWriter writer;
    for (const WalkSpan& span : splitDescriptorSet(input)) {
        walkDescriptors(writer, input.from(span.offset), span.length, strings);
    }
    const std::string actual = utf16ToUtf8(writer.ReportText) + utf16ToUtf8(writer.WholeDumpText);
    const std::string expected =
        readSourceFile(std::string(kExpectedDir) + "audio10_headset_with_strings.txt");
    EXPECT_EQ(firstDifference(actual, expected), "");

    // What the golden text must show: English annotations only, none for index
    // 0, none for a string held in German alone, and none beside the Audio 1.0
    // iFeature rows, which carry no annotation.
    for (const char* row : {
             "0x01\tiManufacturer   (Example Audio Works)\r\n",
             "0x03\tiConfiguration   (Headset)\r\n",
             "0x05\tiTerminal   (Headphones)\r\n",
             "0x04\tiTerminal\r\n",
             "0x00\tiSerialNumber\r\n",
             "0x06\tiFeature\r\n",
         }) {
        EXPECT_NE(expected.find(row), std::string::npos) << row;
    }
    EXPECT_EQ(expected.find("Kopfh"), std::string::npos);
    EXPECT_EQ(expected.find("Playback Volume"), std::string::npos);
}

// The extended report of the demo's keyboard and mouse, as `report 1
// --extended` writes it: each HID descriptor followed by its interface's report
// descriptor item by item, and the strings in English and German. The header
// with the build stamp is left out.
// Both ways to the exact bytes hold it: --crlf on stdout (UTF-8) and -o (the
// saved file's single-byte text).
TEST(GoldenReports, DemoKeyboardAndMouseExtended) {
    const std::string expected =
        readSourceFile(std::string(kExpectedDir) + "keyboard_mouse_extended.txt");
    ASSERT_FALSE(expected.empty());
    const auto fromConnection = [](const std::string& report) {
        const std::size_t from = report.find("Connection Information:");
        return from == std::string::npos ? std::string() : report.substr(from);
    };
    const auto report = [](Arguments args) {
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runReport(BackendChoice{BackendChoice::Kind::Demo, {}}, args,
                            CommandStreams{in, out, err}),
                  kExitOk);
        EXPECT_EQ(err.str(), "");
        return out.str();
    };
    EXPECT_EQ(firstDifference(fromConnection(report({"1", "--extended", "--crlf"})), expected), "");

    const std::string path = testing::TempDir() + "kavrolen-golden-keyboard-mouse.txt";
    EXPECT_EQ(report({"1", "--extended", "-o", path}), "");
    std::ifstream file(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // The saved report ends without the line break stdout adds.
    ASSERT_TRUE(expected.ends_with("\r\n"));
    EXPECT_EQ(fromConnection(saved),
              toSavedReportBytes(utf8ToUtf16(expected.substr(0, expected.size() - 2))));
}

// Whole devices through the report assembly, as `report 1 --crlf` writes them over
// a stack fixture: the connection, the qualifier at high speed only, the
// other speed configuration, the SuperSpeed companions, bMaxPower by speed
// and, in the extended report, the BOS set. The golden texts start at the
// connection information, after the header with the build stamp.
TEST(GoldenReports, WholeDevicesOfEachSpeed) {
    const struct {
        const char* fixture;
        bool extended;
        const char* golden;
        const char* firstLine;
    } cases[] = {
        {"superspeed_drive.json", false, "superspeed_drive.txt",
         "Information for device Example SuperSpeed Drive (VID=0x4B56 PID=0x0030): "},
        {"superspeed_drive.json", true, "superspeed_drive_extended.txt",
         "Information for device Example SuperSpeed Drive (VID=0x4B56 PID=0x0030): "},
        {"highspeed_adapter.json", false, "highspeed_adapter.txt",
         "Information for device Example High-Speed Adapter (VID=0x4B56 PID=0x0031): "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        const BackendChoice stack{
            BackendChoice::Kind::SimulatedFile,
            std::string(KAVROLEN_SOURCE_DIR) + "/tests/fixtures/stacks/" + c.fixture};
        const Arguments args =
            c.extended ? Arguments{"1", "--extended", "--crlf"} : Arguments{"1", "--crlf"};
        ASSERT_EQ(runReport(stack, args, CommandStreams{in, out, err}), kExitOk) << err.str();
        const std::string report = out.str();
        EXPECT_EQ(report.substr(0, report.find("\r\n")), c.firstLine);
        const std::size_t from = report.find("Connection Information:");
        ASSERT_NE(from, std::string::npos);
        const std::string expected = readSourceFile(std::string(kExpectedDir) + c.golden);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(firstDifference(report.substr(from), expected), "");
    }
}

}  // namespace
}  // namespace kavrolen::cli
