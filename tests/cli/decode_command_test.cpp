// SPDX-License-Identifier: Apache-2.0
// The decode command through runDecode. The report text of a walk is the
// decoders' business, so the expected output is built by walking the expected
// buffers with the report engine; what is checked here is how the input is
// read and split, and what reaches stdout, stderr and the exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "base/utf_text.h"
#include "cli/cli_commands.h"
#include "report/descriptor_walker.h"
#include "test_support.h"

namespace kavrolen::cli {
namespace {

using test::hexBytes;

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

Outcome decodeStream(std::istream& in, const Arguments& args) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    outcome.code = runDecode(args, CommandStreams{in, out, err});
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

Outcome decode(const std::string& input, const Arguments& args = {}) {
    std::istringstream in(input);
    return decodeStream(in, args);
}

std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The report text of walking the given buffers in turn with one writer, with
// its own CR LF line ends.
std::string walkedWithCrLf(std::initializer_list<Bytes> buffers) {
    ReportWriter writer;
    const StringList noStrings;
    for (const Bytes& buffer : buffers) {
        walkDescriptors(writer, ByteView(buffer.data(), buffer.size()), noStrings);
    }
    return utf16ToUtf8(writer.ReportText) + utf16ToUtf8(writer.WholeDumpText);
}

// The same as decode writes it by default: lines end in LF.
std::string walked(std::initializer_list<Bytes> buffers) {
    std::string text = walkedWithCrLf(buffers);
    std::erase(text, '\r');
    return text;
}

// The titles of the whole-buffer dumps, which name each walked buffer by the
// type of its first descriptor.
std::vector<std::string> dumpTitles(const std::string& out) {
    std::vector<std::string> titles;
    const std::string marker = " Descriptor as hex dump: ";
    for (std::size_t at = out.find("Whole "); at != std::string::npos;
         at = out.find("Whole ", at + 1)) {
        const std::size_t end = out.find(marker, at);
        if (end != std::string::npos) {
            titles.push_back(out.substr(at + 6, end - at - 6));
        }
    }
    return titles;
}

const Bytes kDevice = hexBytes("12 01 00 02 00 00 00 40 34 12 78 56 00 01 01 02 03 01");
const Bytes kQualifier = hexBytes("0A 06 00 02 00 00 00 40 01 00");
const Bytes kConfiguration = hexBytes(
    "09 02 19 00 01 01 00 80 32"  // wTotalLength 25
    "09 04 00 00 01 FF 00 00 00"
    "07 05 81 02 00 02 00");
const Bytes kOtherSpeed = hexBytes("09 07 12 00 01 01 00 80 32  09 04 00 00 00 FF 00 00 00");
const Bytes kUnknowns = hexBytes("03 31 AA 04 31 BB CC");

TEST(DecodeCommand, SplitsLikeADescriptorSet) {
    struct Case {
        const char* name;
        Bytes input;
        std::string expected;
        std::vector<std::string> titles;
    };
    const Bytes shortConfiguration = hexBytes("09 02 12 00 01 01 00 80 32");  // claims 18 of 25
    const Bytes longConfiguration = hexBytes("09 02 00 01 01 01 00 80 32  07 05 81 02 00 02 00");
    const Bytes zeroLengthDevice = hexBytes("00 01 00 02 03 31 AA");
    const Bytes tiny = hexBytes("09 02 09");
    const Case cases[] = {
        {"device, qualifier, configurations, then the rest as one buffer",
         concat({kDevice, kQualifier, kConfiguration, kOtherSpeed, kUnknowns}),
         walked({kDevice, kQualifier, kConfiguration, kOtherSpeed, kUnknowns}),
         {"Device", "Device Qualifier", "Configuration", "Other Speed Configuration", "unknown"}},
        {"a configuration over its wTotalLength, the rest as one buffer",
         concat({shortConfiguration, Bytes(kConfiguration.begin() + 9, kConfiguration.end())}),
         walked({concat({shortConfiguration,
                         Bytes(kConfiguration.begin() + 9, kConfiguration.begin() + 18)}),
                 Bytes(kConfiguration.begin() + 18, kConfiguration.end())}),
         {"Configuration", "unknown"}},
        {"wTotalLength beyond the input is bounded by what is left",
         longConfiguration,
         walked({longConfiguration}),
         {"Configuration"}},
        {"a device descriptor after the first buffer starts the rest",
         concat({hexBytes("09 02 09 00 00 01 00 80 32"), kDevice, kQualifier}),
         walked({hexBytes("09 02 09 00 00 01 00 80 32"), concat({kDevice, kQualifier})}),
         {"Configuration", "Device"}},
        {"a zero length starts no buffer", zeroLengthDevice, walked({zeroLengthDevice}), {}},
        {"too short to hold wTotalLength", tiny, walked({tiny}), {}},
        {"empty input is an empty walk", {}, walked({{}}), {"unknown"}},
    };
    for (const Case& c : cases) {
        const Outcome outcome = decode(asText(c.input), {"--binary"});
        EXPECT_EQ(outcome.code, kExitOk) << c.name;
        EXPECT_EQ(outcome.err, "") << c.name;
        EXPECT_EQ(outcome.out, c.expected) << c.name;
        EXPECT_EQ(dumpTitles(outcome.out), c.titles) << c.name;
    }
}

TEST(DecodeCommand, SingleWalksTheWholeInputAsOneBuffer) {
    const Bytes input = concat({kDevice, kConfiguration, kUnknowns});
    const Outcome outcome = decode(asText(input), {"--single"});
    EXPECT_EQ(outcome.code, kExitOk);
    EXPECT_EQ(outcome.out, walked({input}));
    EXPECT_EQ(dumpTitles(outcome.out), std::vector<std::string>{"Device"});
}

TEST(DecodeCommand, LineBreaks) {
    // LF by default and with --lf; --crlf gives the report's own bytes.
    const Bytes input = concat({kDevice, kConfiguration});
    const Outcome plain = decode(asText(input));
    ASSERT_EQ(plain.code, kExitOk);
    EXPECT_EQ(plain.out, walked({kDevice, kConfiguration}));
    EXPECT_EQ(plain.out.find('\r'), std::string::npos);
    EXPECT_EQ(decode(asText(input), {"--lf"}).out, plain.out);

    const Outcome crlf = decode(asText(input), {"--crlf"});
    ASSERT_EQ(crlf.code, kExitOk);
    EXPECT_EQ(crlf.out, walkedWithCrLf({kDevice, kConfiguration}));
    EXPECT_NE(crlf.out.find("\r\n"), std::string::npos);
    EXPECT_EQ(decode(asText(input), {"--lf", "--crlf"}).code, kExitUsage);
}

TEST(DecodeCommand, HexTextIsDetectedInEveryForm) {
    const std::string expected = walked({kDevice, kQualifier});
    const std::string plain =
        "12 01 00 02 00 00 00 40 34 12 78 56 00 01 01 02 03 01\n0A 06 00 02 00 00 00 40 01 00\n";
    const char* forms[] = {
        "12 01 00 02 00 00 00 40 34 12 78 56 00 01 01 02 03 01 0A 06 00 02 00 00 00 40 01 00",
        "# device\r\n0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40,\r\n"
        "0X34,0x12,0x78,0x56,0x00,0x01,0x01,0x02,0x03,0x01, # ids and strings\r\n"
        "# qualifier \xC3\xBC\r\n0x0A,\t0x06, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00,",
        "120100020000004034127856000101020301\n0a060002000000400100#no blank before",
        "\xEF\xBB\xBF"
        "12 01 00 02 00 00 00 40 34 12 78 56 00 01 01 02 03 01 0A 06 00 02 00 00 "
        "00 40 01 00",
    };
    for (const char* form : forms) {
        const Outcome outcome = decode(form);
        EXPECT_EQ(outcome.code, kExitOk) << form;
        EXPECT_EQ(outcome.err, "") << form;
        EXPECT_EQ(outcome.out, expected) << form;
    }
    EXPECT_EQ(decode(plain, {"--hex"}).out, expected);
    // Forced binary reads the characters themselves.
    EXPECT_EQ(decode(plain, {"--binary"}).out, walked({Bytes(plain.begin(), plain.end())}));
    // Raw bytes are not text, and forcing hex on them names the first one.
    const Outcome forced = decode(asText(kDevice), {"--hex"});
    EXPECT_EQ(forced.code, kExitFailure);
    EXPECT_EQ(forced.out, "");
    EXPECT_EQ(forced.err, "kavrolen-cli: decode: <stdin>:1:1: unexpected byte 0x12\n");
}

TEST(DecodeCommand, BadHexTextNamesItsPosition) {
    const std::pair<const char*, const char*> cases[] = {
        {"12 0", "1:4: odd number of hex digits (1); write each byte as two digits"},
        {"12 01 00\n 120 # three digits",
         "2:2: odd number of hex digits (3); write each byte "
         "as two digits"},
        {"12 01\n 0g", "2:3: unexpected character 'g'"},
        {"12 01 zz", "1:7: unexpected character 'z'"},  // a typo is not taken as binary
        {"0x1g", "1:4: unexpected character 'g'"},
        {"12;01", "1:3: unexpected character ';'"},
        {"12 x4", "1:4: unexpected character 'x'"},
        {"0x123", "1:1: '0x' must be followed by exactly two hex digits"},
        {"12 0x", "1:4: '0x' must be followed by exactly two hex digits"},
        {"# comment\n\n  12 01 \xC3\xBC", "3:9: unexpected byte 0xC3"},
    };
    for (const auto& [input, where] : cases) {
        const Outcome outcome = decode(input);
        EXPECT_EQ(outcome.code, kExitFailure) << input;
        EXPECT_EQ(outcome.out, "") << input;
        EXPECT_EQ(outcome.err, std::string("kavrolen-cli: decode: <stdin>:") + where + "\n")
            << input;
    }
}

// A C source on stdin has no name to be known by: it is read as hex text (the
// c of const a digit), and the message says so and names the option that
// reads it; asked for hex text, the message is the parser's alone.
TEST(DecodeCommand, CSourceReadAsHexTextNamesTheOption) {
    const std::string source = "const uint8_t desc[] = { 0x12, 0x01 };\n";
    const Outcome detected = decode(source);
    EXPECT_EQ(detected.code, kExitFailure);
    EXPECT_EQ(detected.err,
              "kavrolen-cli: decode: <stdin>:1:2: unexpected character 'o' (read as hex text; "
              "--c reads a C or C++ source)\n");
    EXPECT_EQ(decode(source, {"--hex"}).err,
              "kavrolen-cli: decode: <stdin>:1:2: unexpected character 'o'\n");
    const Outcome asC = decode(source, {"--c"});
    EXPECT_EQ(asC.code, kExitOk) << asC.err;
}

TEST(DecodeCommand, UsageErrors) {
    const Arguments cases[] = {
        {"--bogus"},           {"-x"},
        {"a.bin", "b.bin"},    {"-", "a.bin"},
        {"--hex", "--binary"}, {"--binary", "--single", "--hex"},
    };
    for (const Arguments& args : cases) {
        const Outcome outcome = decode("12 01", args);
        EXPECT_EQ(outcome.code, kExitUsage) << args.front();
        EXPECT_EQ(outcome.out, "") << args.front();
        EXPECT_EQ(outcome.err.rfind("kavrolen-cli: decode: ", 0), 0u) << outcome.err;
        // One line of error, then the usage line.
        const std::size_t firstLineEnd = outcome.err.find('\n');
        ASSERT_NE(firstLineEnd, std::string::npos);
        EXPECT_EQ(outcome.err.substr(firstLineEnd + 1),
                  "Usage: kavrolen-cli decode [--single] [--extended] [--lf | --crlf]\n"
                  "                           [--hex|--binary|--c|--ihex|--srec] [--symbol "
                  "NAME]...\n"
                  "                           [--at ADDRESS --length N] [FILE|-]\n");
    }
    const Outcome help = decode("", {"--help"});
    EXPECT_EQ(help.code, kExitOk);
    EXPECT_EQ(help.out.rfind("Usage: kavrolen-cli decode", 0), 0u);
}

std::string writeTempFile(const std::string& name, const std::string& content) {
    const std::string path = testing::TempDir() + name;
    std::ofstream file(path, std::ios::binary);
    file << content;
    return path;
}

TEST(DecodeCommand, ReadsFiles) {
    const Bytes input = concat({kDevice, kConfiguration});
    const std::string binary = writeTempFile("kavrolen-decode-binary.bin", asText(input));
    const std::string hex = writeTempFile("kavrolen-decode-hex.txt", "12 01 00 02 00 00\n00 40");
    const Outcome fromBinary = decode("ignored stdin", {binary});
    EXPECT_EQ(fromBinary.code, kExitOk);
    EXPECT_EQ(fromBinary.out, walked({kDevice, kConfiguration}));
    const Outcome fromHex = decode("", {"--lf", hex});
    EXPECT_EQ(fromHex.code, kExitOk);
    EXPECT_EQ(fromHex.out, decode(asText(hexBytes("12 01 00 02 00 00 00 40")), {"--lf"}).out);

    const std::string bad = writeTempFile("kavrolen-decode-bad.txt", "12 01\n00 4");
    const Outcome badHex = decode("", {bad});
    EXPECT_EQ(badHex.code, kExitFailure);
    EXPECT_EQ(badHex.out, "");
    EXPECT_EQ(badHex.err,
              "kavrolen-cli: decode: " + bad +
                  ":2:4: odd number of hex digits (1); write each byte as two digits\n");
    std::remove(binary.c_str());
    std::remove(hex.c_str());
    std::remove(bad.c_str());
}

// A stream that delivers some bytes, then fails.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string first) : first_(std::move(first)) {
        setg(first_.data(), first_.data(), first_.data() + first_.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("device gone"); }

private:
    std::string first_;
};

TEST(DecodeCommand, UnreadableInputWritesNoReport) {
    const std::string missing = testing::TempDir() + "kavrolen-decode-no-such-file.bin";
    const std::string directory = testing::TempDir();
    struct Case {
        Arguments args;
        std::string err;
    };
    const Case cases[] = {
        {{missing},
         "kavrolen-cli: decode: " + missing + ": cannot open: No such file or directory\n"},
        {{"--", "-no-such-file"},
         "kavrolen-cli: decode: -no-such-file: cannot open: No such file or directory\n"},
#if defined(_WIN32)
        // Windows does not open a folder as a file at all.
        {{directory}, "kavrolen-cli: decode: " + directory + ": cannot open: Permission denied\n"},
#else
        {{directory},
         "kavrolen-cli: decode: " + directory + ": read error after byte 0: Is a directory\n"},
#endif
    };
    for (const Case& c : cases) {
        const Outcome outcome = decode("12 01", c.args);
        EXPECT_EQ(outcome.code, kExitFailure) << c.args.back();
        EXPECT_EQ(outcome.out, "") << c.args.back();
        EXPECT_EQ(outcome.err, c.err);
    }

    FailingBuffer buffer("12 01 00 02");
    std::istream in(&buffer);
    const Outcome failed = decodeStream(in, {"-"});
    EXPECT_EQ(failed.code, kExitFailure);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "kavrolen-cli: decode: <stdin>: read error after byte 11\n");
}

}  // namespace
}  // namespace kavrolen::cli
