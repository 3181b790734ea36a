// SPDX-License-Identifier: Apache-2.0
// Reading and writing fixtures: the accepted forms, the error texts of broken
// fixtures, file references, and writing a stack back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/sim/simulated_stack.h"
#include "usb_wire.h"

namespace kavrolen {
namespace {

using test::hexBytes;

// A fixture of one controller whose root hub has the given port list.
std::string withPorts(const std::string& ports) {
    return R"({"hostControllers": [{"path": "hc", "rootHub": {"name": "R", "ports": [)" + ports +
           "]}}]}";
}

TEST(FixtureFormat, HexTextForms) {
    struct Case {
        const char* json;  // the text as a JSON string holds it
        const char* bytes;
    };
    const Case cases[] = {
        {"09 29 04", "09 29 04"},  {"0x09, 0x29, 0x04", "09 29 04"},
        {"092904", "09 29 04"},    {"0X09,0x29\\n04  # a comment\\n", "09 29 04"},
        {"0x09 2904", "09 29 04"}, {"", ""},
    };
    for (const Case& c : cases) {
        const std::string fixture = R"({"hostControllers": [{"path": "hc", "rootHub":
            {"name": "R", "hubDescriptor": ")" +
                                    std::string(c.json) + "\"}}]}";
        const sim::FixtureLoad load = sim::parseFixture(fixture, "hex.json");
        ASSERT_TRUE(load) << c.json << ": " << load.error;
        EXPECT_EQ(load.stack->hostControllers[0].rootHub->hubDescriptor, hexBytes(c.bytes))
            << c.json;
    }
}

TEST(FixtureFormat, BrokenFixturesNameThePlace) {
    struct Case {
        const char* what;
        std::string json;
        std::string error;
    };
    const std::string dev = R"({"device": )";
    const Case cases[] = {
        {"syntax", "{\n  \"hostControllers\": [\n    {\"path\": }\n]}",
         "bad.json:3:14: syntax error while parsing value - unexpected '}'; expected '[', '{', "
         "or a literal"},
        {"empty text", "",
         "bad.json:1:1: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"},
        {"top level", "[]", "bad.json: top level: expected an object, found an array"},
        {"unknown member", R"({"hostControlers": []})",
         "bad.json: /hostControlers: unknown member \"hostControlers\""},
        {"member given twice",
         R"({"hostControllers": [{"path": "a", "rootHub": {"name": "R", "ports": [null, 1]}},
                                 {"path": "b", "comment": [{}, 2], "path": "c"}]})",
         "bad.json: /hostControllers/1/path: the member \"path\" is given twice"},
        {"format version", R"({"formatVersion": 2})",
         "bad.json: /formatVersion: this program reads format version 1"},
        {"controller without path", R"({"hostControllers": [{"description": "x"}]})",
         "bad.json: /hostControllers/0: a host controller needs a \"path\""},
        {"duplicate path", R"({"hostControllers": [{"path": "a"}, {"path": "a"}]})",
         "bad.json: /hostControllers/1/path: this path is used twice (also at "
         "/hostControllers/0/path)"},
        {"open time-out", R"({"hostControllers": [{"path": "a", "openError": "timeout"}]})",
         "bad.json: /hostControllers/0/openError: opening fails at once; \"timeout\" is for "
         "requests"},
        {"open error out of range",
         R"({"hostControllers": [{"path": "a", "openError": 4294967295}]})",
         "bad.json: /hostControllers/0/openError: expected an error code from 1 to 4294967294, "
         "found 4294967295"},
        {"hub without name", R"({"hostControllers": [{"path": "a", "rootHub": {}}]})",
         "bad.json: /hostControllers/0/rootHub: a hub needs a \"name\" (or a \"nameError\")"},
        {"duplicate hub name", withPorts(R"({"hub": {"name": "R"}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/hub/name: this hub name is used twice "
         "(also at /hostControllers/0/rootHub/name)"},
        {"too many ports",
         R"({"hostControllers": [{"path": "a", "rootHub": {"name": "R", "numberOfPorts": 1,
            "ports": [null, null]}}]})",
         "bad.json: /hostControllers/0/rootHub/ports: lists 2 ports, more than numberOfPorts "
         "(1)"},
        {"device and hub", withPorts(R"({"device": {}, "hub": {"name": "H"}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0: a port holds a \"device\" or a \"hub\", "
         "not both"},
        {"port as text", withPorts(R"("empty")"),
         "bad.json: /hostControllers/0/rootHub/ports/0: expected an object, found a string"},
        {"bad hex", withPorts(dev + R"({"configurations": ["09 02 1g"]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/configurations/0: bad hex text at "
         "character 8: unexpected character 'g'"},
        {"half a byte", withPorts(dev + R"({"configurations": ["0x9, 0x02"]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/configurations/0: bad hex text at "
         "character 1: '0x' must be followed by exactly two hex digits"},
        {"two bytes behind one 0x", withPorts(dev + R"({"configurations": ["0x0902"]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/configurations/0: bad hex text at "
         "character 1: '0x' must be followed by exactly two hex digits"},
        {"reply with both", withPorts(dev + R"({"qualifier": {"hex": "0A", "error": 31}}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/qualifier: give either \"hex\" or "
         "\"error\""},
        {"error 0", withPorts(dev + R"({"configurations": [{"error": 0}]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/configurations/0/error: an error "
         "code is not 0 (leave the member out for success)"},
        {"error as word", withPorts(dev + R"({"driverKeyError": "stall"}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/driverKeyError: expected an "
         "error code from 1 to 4294967294 or \"timeout\", found \"stall\""},
        {"short device descriptor", withPorts(dev + R"({"deviceDescriptor": "12 01"}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/deviceDescriptor: expected 18 "
         "bytes, found 2"},
        {"pipe of 6 bytes", withPorts(dev + R"({"connection": {"pipes": ["07 05 81 03 08 00"]}}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/connection/pipes/0: expected 7 "
         "bytes, found 6"},
        {"speed out of range", withPorts(dev + R"({"connection": {"speed": 256}}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/connection/speed: expected an "
         "integer from 0 to 255 (a number, or text such as \"0x1F\"), found 256"},
        {"negative address", withPorts(dev + R"({"connection": {"address": -1}}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/connection/address: expected an "
         "integer from 0 to 65535 (a number, or text such as \"0x1F\"), found -1"},
        {"fractional status", withPorts(dev + R"({"connection": {"status": 1.5}}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/connection/status: expected an "
         "integer from 0 to 4294967295 (a number, or text such as \"0x1F\"), found a fractional "
         "number"},
        {"string without index", withPorts(dev + R"({"strings": [{"text": "x"}]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/strings/0: a string needs an "
         "\"index\""},
        {"string twice", withPorts(dev + R"({"strings": [{"index": 2, "text": "a"},
                                         {"index": "0x02", "language": 1033, "text": "b"}]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/strings/1: string 2 in language "
         "0x0409 is given twice (also at /hostControllers/0/rootHub/ports/0/device/strings/0)"},
        {"string text and hex",
         withPorts(dev + R"({"strings": [{"index": 1, "text": "a", "hex": "04 03 41 00"}]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/strings/0: give one of \"text\", "
         "\"hex\" and \"error\""},
        {"string 0 as text", withPorts(dev + R"({"strings": [{"index": 0, "text": "a"}]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/strings/0/text: string 0 is the "
         "language list; give it as \"hex\""},
        {"string too long",
         withPorts(dev + R"({"strings": [{"index": 1, "text": ")" + std::string(127, 'x') +
                   R"("}]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/strings/0/text: a string "
         "descriptor holds at most 126 UTF-16 units; this text has 127"},
        {"answer without wValue",
         withPorts(dev + R"({"descriptorAnswers": [{"wIndex": 0, "hex": ""}]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/descriptorAnswers/0: an answer "
         "needs a \"wValue\""},
        {"answer twice",
         withPorts(dev + R"({"descriptorAnswers": [{"wValue": "0x0100", "error": 31},
                                                   {"wValue": 256, "hex": ""}]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/descriptorAnswers/1: the same "
         "request is answered twice (also at "
         "/hostControllers/0/rootHub/ports/0/device/descriptorAnswers/0)"},
        {"hub member on a device", withPorts(dev + R"({"ports": []}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/ports: unknown member \"ports\""},
        {"file without a folder", withPorts(dev + R"({"descriptorsFile": "x.hex"}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/device/descriptorsFile: files can be "
         "referred to only from a fixture read from a file"},
        {"deep error",
         withPorts(R"({"hub": {"name": "H", "ports": [null, {"device": {"configurations":
            ["09 02 09 00 01 01 00 80 32", {"error": "later"}]}}]}})"),
         "bad.json: /hostControllers/0/rootHub/ports/0/hub/ports/1/device/configurations/1/"
         "error: expected an error code from 1 to 4294967294 or \"timeout\", found \"later\""},
    };
    for (const Case& c : cases) {
        const sim::FixtureLoad load = sim::parseFixture(c.json, "bad.json");
        EXPECT_FALSE(load) << c.what;
        EXPECT_EQ(load.error, c.error) << c.what;
    }
}

TEST(FixtureFormat, HostileNestingIsRefused) {
    // Hubs nested far deeper than USB allows.
    std::string ports = "null";
    for (int depth = 0; depth < 40; ++depth) {
        ports =
            R"({"hub": {"name": "H)" + std::to_string(depth) + R"(", "ports": [)" + ports + "]}}";
    }
    sim::FixtureLoad load = sim::parseFixture(withPorts(ports), "deep.json");
    EXPECT_FALSE(load);
    EXPECT_NE(load.error.find("hubs are nested more than 32 deep"), std::string::npos)
        << load.error;
    // JSON nested deeper than any fixture, comments included: an error, not a
    // crash (HostileFixtures.DeepNestingIsRefusedWhereverItIs).
    const std::string deep =
        R"({"comment": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    load = sim::parseFixture(deep, "deep.json");
    EXPECT_EQ(load.error, "deep.json:1:268: values are nested more than 256 deep");
}

struct TemporaryFolder {
    TemporaryFolder() {
        path = std::filesystem::temp_directory_path() /
               ("kavrolen-sim-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "sets");
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
    std::filesystem::path path;
};

TEST(FixtureFormat, DescriptorFilesNextToTheFixture) {
    TemporaryFolder folder;
    folder.write("sets/device.hex",
                 "# device, then two configuration sets\n"
                 "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 02\n"
                 "09 02 12 00 01 01 00 80 32 09 04 00 00 00 FF 00 00 00\n"
                 "09 02 09 00 00 02 00 80 32\n");
    folder.write("sets/other.hex", "0A 06 00 02 00 00 00 40 01 00\n09 07 09 00 00 01 00 80 32\n");
    const std::string fixture =
        folder.write("stack.json", withPorts(R"({"device": {"descriptorsFile": "sets/device.hex",
            "otherSpeedFile": "sets/other.hex"}})"));
    const sim::FixtureLoad load = sim::loadFixtureFile(fixture);
    ASSERT_TRUE(load) << load.error;
    const sim::Device& device = *load.stack->hostControllers[0].rootHub->ports[0].device;
    EXPECT_EQ(device.deviceDescriptor->at(17), 2);
    ASSERT_EQ(device.configurations.size(), 2u);
    EXPECT_EQ(device.configurations[0].bytes.size(), 18u);
    EXPECT_EQ(device.configurations[1].bytes, hexBytes("09 02 09 00 00 02 00 80 32"));
    EXPECT_EQ(device.qualifier->bytes, hexBytes("0A 06 00 02 00 00 00 40 01 00"));
    ASSERT_EQ(device.otherSpeedConfigurations.size(), 1u);
    EXPECT_EQ(device.otherSpeedConfigurations[0].bytes[1], 0x07);

    struct Case {
        const char* what;
        const char* file;
        std::string error;
    };
    const std::string at = ": /hostControllers/0/rootHub/ports/0/device/descriptorsFile: ";
    const Case cases[] = {
        {"bad hex on a line", "12 01\n# fine\n00 0z\n",
         "sets/bad.hex: bad hex text at line 3, column 5: unexpected character"},
        {"no device descriptor", "12 01 00 02",
         "sets/bad.hex: holds 4 bytes, fewer than the 18 of a device descriptor"},
        {"set past the end",
         "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01 09 02 20 00 01 01 00 80 32",
         "sets/bad.hex: the set at byte offset 18 has wTotalLength 32, more than the 9 bytes "
         "left"},
        {"set too short",
         "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01 09 02 00 00 01 01 00 80 32",
         "sets/bad.hex: the set at byte offset 18 has wTotalLength 0, less than the 9 bytes of "
         "its first descriptor"},
        {"stray bytes", "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01 09 02",
         "sets/bad.hex: the set at byte offset 18 is cut off after 2 bytes"},
    };
    const std::string broken = folder.write(
        "broken.json", withPorts(R"({"device": {"descriptorsFile": "sets/bad.hex"}})"));
    for (const Case& c : cases) {
        folder.write("sets/bad.hex", c.file);
        const sim::FixtureLoad bad = sim::loadFixtureFile(broken);
        EXPECT_EQ(bad.error, broken + at + c.error) << c.what;
    }
    std::filesystem::remove(folder.path / "sets/bad.hex");
    EXPECT_EQ(sim::loadFixtureFile(broken).error, broken + at + "cannot read " +
                                                      (folder.path / "sets/bad.hex").string() +
                                                      ": No such file or directory");
    EXPECT_EQ(sim::loadFixtureFile((folder.path / "none.json").string()).error,
              (folder.path / "none.json").string() + ": cannot read " +
                  (folder.path / "none.json").string() + ": No such file or directory");

    // A file and the named fields it stands for cannot both be given.
    const std::string both =
        folder.write("both.json", withPorts(R"({"device": {"descriptorsFile": "sets/device.hex",
            "configurations": []}})"));
    EXPECT_EQ(sim::loadFixtureFile(both).error,
              both +
                  ": /hostControllers/0/rootHub/ports/0/device/configurations: "
                  "\"configurations\" and \"descriptorsFile\" cannot both be given");
}

// Everything a fixture can say, for the round trip.
constexpr const char* kEveryMember = R"json({
  "requestTimeoutMs": 75,
  "hostControllers": [
    { "path": "hc0", "openError": 5, "driverKey": "k0", "driverKeyError": "timeout",
      "description": "Controller" },
    { "path": "hc1",
      "rootHub": { "name": "R", "nameError": 31, "openError": 2, "nodeInformationError": 1460,
                   "numberOfPorts": 4, "hubDescriptor": "09 29 04 00 00 32 64 00 FF",
                   "busPowered": true,
        "ports": [
          null,
          { "connectionInformationError": "timeout" },
          { "hub": { "nameError": 31, "ports": [], "driverKey": "hk", "description": "Hub",
                     "connection": { "status": 7, "speed": 2 } } },
          { "device": {
              "connection": { "status": 2, "speed": 0, "address": 65535, "configurationValue": 3,
                              "openPipes": 9, "pipes": ["07 05 81 03 08 00 0A"] },
              "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 01 02 00 02",
              "configurations": ["09 02 09 00 00 01 00 80 32", { "error": 31 }],
              "qualifier": { "error": "timeout" },
              "otherSpeedConfigurations": [""],
              "strings": [
                { "index": 0, "hex": "04 03 09 04" },
                { "index": 1, "language": "0x0407", "text": "Grüße 😀" },
                { "index": 2, "hex": "03 03 41" },
                { "index": 3, "error": 1460 }
              ],
              "descriptorAnswers": [
                { "wValue": "0x0300", "wIndex": "0x0407", "wLength": 255, "error": "timeout" },
                { "wValue": "0x0F00", "hex": "05 0F 05 00 00" }
              ],
              "driverKey": "dk", "driverKeyError": 1167, "description": "Device"
          } }
        ] } }
  ]
})json";

TEST(FixtureFormat, WritingThenReadingGivesTheSameStack) {
    const sim::FixtureLoad first = sim::parseFixture(kEveryMember, "every.json");
    ASSERT_TRUE(first) << first.error;
    const std::string written = sim::writeFixture(*first.stack);
    const sim::FixtureLoad second = sim::parseFixture(written, "written.json");
    ASSERT_TRUE(second) << second.error << "\n" << written;
    EXPECT_EQ(*second.stack, *first.stack) << written;
    EXPECT_EQ(second.stack->requestTimeout, std::chrono::milliseconds(75));
    const sim::Device& device = *second.stack->hostControllers[1].rootHub->ports[3].device;
    EXPECT_EQ(device.strings[1].text, u"Grüße 😀");
    EXPECT_EQ(device.configurations[1].error, wn_error::kGenFailure);
    EXPECT_EQ(device.qualifier->error, kRequestNeverCompletes);

    // A stack built in code with a text no string descriptor can hold is
    // written as the bytes the stack answers with.
    sim::SimulatedStack built;
    sim::Hub root;
    root.name = std::u16string(u"R");
    sim::Device odd;
    odd.strings.push_back({1, 0x0409, std::u16string(u"A\xD800"), {}, 0});
    odd.strings.push_back({2, 0x0409, std::u16string(130, u'x'), {}, 0});
    root.ports.push_back({0, odd, std::nullopt});
    built.hostControllers.push_back({u"hc", 0, u"", 0, u"", root, {}});
    const sim::FixtureLoad back = sim::parseFixture(sim::writeFixture(built), "built.json");
    ASSERT_TRUE(back) << back.error;
    const auto& strings = back.stack->hostControllers[0].rootHub->ports[0].device->strings;
    EXPECT_EQ(strings[0].bytes, hexBytes("06 03 41 00 00 D8"));
    EXPECT_EQ(strings[1].bytes.size(), 254u);
    EXPECT_EQ(strings[1].bytes[0], 254);
}

}  // namespace
}  // namespace kavrolen

namespace kavrolen {
namespace {

// The example of docs/fixture-format.md reads and answers as the text there says.
TEST(FixtureFormat, DocumentedExample) {
    const std::string doc = test::readSourceFile("docs/fixture-format.md");
    const std::size_t start = doc.find("```json\n");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = doc.find("```", start + 8);
    const sim::FixtureLoad load =
        sim::parseFixture(doc.substr(start + 8, end - start - 8), "fixture-format.md");
    ASSERT_TRUE(load) << load.error;
    const std::shared_ptr<PlatformBackend> scoped = sim::makeSimulatedBackend(*load.stack);

    WnDevice root{scoped.get()};
    ASSERT_EQ(root.open(u"\\\\.\\USB#ROOT_HUB20#4&1a2b3c4d&0"), 0u);
    std::vector<std::uint8_t> info;
    EXPECT_EQ(test::requestConnection(root, 2, info), wn_error::kGenFailure);
    WnDevice hub{scoped.get()};
    ASSERT_EQ(hub.open(u"\\\\.\\USB#VID_4B56&PID_0010#5&2c8e4f1&0&1"), 0u);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(test::requestDescriptorSet(hub, 1, 0x02, 0, data), 0u);
    EXPECT_EQ(data.size(), 25u);
    ASSERT_EQ(test::requestDescriptor(hub, 1, 0x0300, 0, 255, data), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 6),
              hexBytes("06 03 09 04 07 04"));
    EXPECT_EQ(test::requestDescriptor(hub, 1, 0x0600, 0, 10, data), sim::kStalled);
    EXPECT_EQ(test::requestConnection(hub, 2, info), 0u);
    EXPECT_EQ(usb_ioctl::get32(info, usb_ioctl::connection_information::kConnectionStatus), 0u);
}

}  // namespace
}  // namespace kavrolen
