// SPDX-License-Identifier: Apache-2.0
// The walk over a buffer: its two length errors, the zero-length stop, the
// whole-buffer dump, and the bounded reads of decoders. Descriptors of type
// 0x31 in a device of class 0 are shown by the unknown-descriptor block, whose
// text does not depend on any decoder.
#include "report/descriptor_walker.h"

#include <gtest/gtest.h>

#include "audio/audio_decoders.h"
#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::hexBytes;
using test::u8;
using test::unknownBlock;

struct WalkCase {
    const char* name;
    const char* bytes;
    std::string report;
    std::string dump;
};

TEST(WalkDescriptors, Outcomes) {
    const WalkCase cases[] = {
        {"fills the buffer exactly", "03 31 AA 04 31 BB CC",
         unknownBlock("0x03", "0x31", "0x03 0x31 0xAA ") +
             unknownBlock("0x04", "0x31", "0x04 0x31 0xBB 0xCC "),
         "Whole unknown Descriptor as hex dump: \n0x03, 0x31, 0xAA, 0x04, 0x31, 0xBB, 0xCC\n\n"},
        {"two bytes left after the last descriptor", "03 31 AA 02 31",
         unknownBlock("0x03", "0x31", "0x03 0x31 0xAA ") +
             "ERROR: Remaining descriptor data is too small (Less or equal to 2 Bytes)",
         ""},
        {"one byte", "05",
         "ERROR: Remaining descriptor data is too small (Less or equal to 2 Bytes)", ""},
        {"two bytes", "05 31",
         "ERROR: Remaining descriptor data is too small (Less or equal to 2 Bytes)", ""},
        {"length beyond the buffer", "03 31 AA FF 31 00",
         unknownBlock("0x03", "0x31", "0x03 0x31 0xAA ") +
             "ERROR: Specified length (0xFF) of descriptor (type: 0x31) is greater than the "
             "remaining descriptor data \n",
         ""},
        {"zero length ends the walk", "03 31 AA 00 31 00 00",
         unknownBlock("0x03", "0x31", "0x03 0x31 0xAA ") +
             "ERROR: Descriptor length is 0 (type: 0x31); the remaining 4 bytes of descriptor "
             "data are not decoded\n",
         ""},
        {"empty buffer", "", "", "Whole unknown Descriptor as hex dump: \n\n"},
    };
    for (const WalkCase& c : cases) {
        ReportWriter writer;
        const auto bytes = hexBytes(c.bytes);
        walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), {});
        EXPECT_EQ(u8(writer.ReportText), u8(crlf(c.report))) << c.name;
        EXPECT_EQ(u8(writer.WholeDumpText), u8(crlf(c.dump))) << c.name;
    }
}

// The extended report adds, after each walk error, the bytes that no block
// shows, from the failing descriptor to the end of the buffer; up to there its
// text is the default report's.
TEST(WalkDescriptors, ExtendedShowsTheUndecodedRest) {
    struct Case {
        const char* name;
        const char* bytes;
        std::string added;  // what the extended report has beyond the default one
    };
    const Case cases[] = {
        // The too-small message has no line break of its own.
        {"two bytes left", "03 3F AA 02 3F",
         "\nUndecoded rest of the descriptor buffer (2 bytes from offset 3 to its end):\n"
         "0x02 0x3F \n\n"},
        {"length beyond the buffer, eleven bytes on", "03 3F AA FF 3F 00 01 02 03 04 05 06 07 08",
         "Undecoded rest of the descriptor buffer (11 bytes from offset 3 to its end):\n"
         "0xFF 0x3F 0x00 0x01 0x02 0x03 0x04 0x05 0x06 0x07 \n0x08 \n\n"},
        {"zero length", "03 3F AA 00 3F 00 00",
         "Undecoded rest of the descriptor buffer (4 bytes from offset 3 to its end):\n"
         "0x00 0x3F 0x00 0x00 \n\n"},
        {"one byte, at the start", "05",
         "\nUndecoded rest of the descriptor buffer (1 bytes from offset 0 to its end):\n"
         "0x05 \n\n"},
        {"a walk without error has no rest", "03 3F AA", ""},
    };
    for (const Case& c : cases) {
        const auto bytes = hexBytes(c.bytes);
        std::string texts[2];
        for (const bool extended : {false, true}) {
            ReportWriter writer;
            // A class whose descriptors neither report decodes keeps the blocks alike.
            writer.currentClass = 0xDC;
            writer.extendedReport = extended;
            walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), {});
            texts[extended ? 1 : 0] = u8(writer.ReportText);
        }
        EXPECT_EQ(texts[1], texts[0] + u8(crlf(c.added))) << c.name;
    }
}

TEST(WalkDescriptors, NeverWalksMoreThanIsHeld) {
    ReportWriter writer;
    const auto bytes = hexBytes("03 31 AA");
    walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), 200, {});
    EXPECT_EQ(u8(writer.WholeDumpText),
              u8(crlf("Whole unknown Descriptor as hex dump: \n0x03, 0x31, 0xAA\n\n")));
}

TEST(WalkDescriptors, StateCarriesOverBetweenWalks) {
    ReportWriter writer;
    writer.currentClass = 0xFF;
    const auto bytes = hexBytes("03 31 AA");
    walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), {});
    EXPECT_EQ(writer.currentClass, 0xFF);
}

TEST(DecodeDescriptor, ReadsBeyondTheBufferEndTheBlockWithAnError) {
    // A byte run that reaches past the end of the walked buffer: the bytes
    // that exist are printed, then the block is closed with an error line and
    // the hex dump of the descriptor.
    ReportWriter writer;
    const auto bytes = hexBytes("04 31 01 02");
    const ByteView descriptor(bytes.data(), bytes.size());
    try {
        printByteRun(writer, descriptor, 2, 8);
        FAIL() << "the run should have ended";
    } catch (const DescriptorDataEnded& ended) {
        EXPECT_EQ(ended.offset(), 4u);
    }
    EXPECT_EQ(u8(writer.ReportText), u8(crlf("0x01 0x02 \n")));
}

TEST(PrintByteRun, TenToALine) {
    struct Case {
        std::size_t first;
        std::size_t end;
        const char* expected;
    };
    const auto bytes = hexBytes("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14");
    const Case cases[] = {
        {3, 3, ""},
        {5, 2, ""},
        {0, 2, "0x00 0x01 \n"},
        {0, 10, "0x00 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 \n"},
        {1, 12, "0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0A \n0x0B \n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        printByteRun(writer, ByteView(bytes.data(), bytes.size()), c.first, c.end);
        EXPECT_EQ(u8(writer.ReportText), u8(crlf(c.expected))) << c.first << ".." << c.end;
    }
}

// A sink that keeps the pieces it is handed.
struct PieceSink : ReportSink {
    std::vector<std::u16string> pieces;
    void write(std::u16string_view text) override { pieces.emplace_back(text); }
};

// A streamed walk hands over, piece by piece, the same text a walk without a
// sink keeps whole: report text first, the whole-buffer dumps after it, in
// pieces near the bound. The input is large enough to spill many times, has
// a whole-buffer dump of thousands of bytes, and (extended) an undecoded rest
// of thousands of bytes after a zero length.
TEST(WalkDescriptors, AStreamedWalkWritesTheKeptTextInBoundedPieces) {
    std::vector<std::uint8_t> set = hexBytes(
        "12 01 00 02 00 00 00 40 34 12 78 56 00 01 01 02 03 01 "
        "09 02 19 00 01 01 00 80 32 09 04 00 00 01 03 01 01 00 07 05 81 03 08 00 0A "
        "04 05 81 03");  // an endpoint of the wrong length: an ERROR line
    std::vector<std::uint8_t> large;
    for (int i = 0; i < 400; ++i) {
        large.insert(large.end(), set.begin(), set.end());
    }
    std::vector<std::uint8_t> allErrors;  // every step writes an ERROR line
    for (int i = 0; i < 4000; ++i) {
        allErrors.insert(allErrors.end(), {0x04, 0x05, 0x81, 0x03});
    }
    std::vector<std::uint8_t> broken = large;
    broken.push_back(0x00);  // a zero length: the rest is not decoded
    broken.insert(broken.end(), large.begin(), large.end());

    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        bool extended;
    };
    for (const Case& c :
         {Case{"whole", &large, false}, Case{"whole, extended", &large, true},
          Case{"undecoded rest", &broken, true}, Case{"every step an ERROR", &allErrors, false}}) {
        const ByteView input(c.bytes->data(), c.bytes->size());
        const StringList noStrings;
        ReportWriter kept;
        kept.extendedReport = c.extended;
        walkDescriptors(kept, input, noStrings);
        walkDescriptors(kept, input.first(18), noStrings);

        PieceSink sink;
        ReportWriter streamed;
        streamed.extendedReport = c.extended;
        streamed.sink = &sink;
        walkDescriptors(streamed, input, noStrings);
        walkDescriptors(streamed, input.first(18), noStrings);
        streamed.finishStream();

        std::u16string joined;
        for (const std::u16string& piece : sink.pieces) {
            EXPECT_LT(piece.size(), 2 * ReportWriter::kSpillUnits) << c.name;
            joined += piece;
        }
        EXPECT_GT(sink.pieces.size(), 10u) << c.name;
        EXPECT_EQ(u8(joined), u8(kept.ReportText + kept.WholeDumpText)) << c.name;
        // The ERROR lines are marked as in a kept walk, wherever a piece ends.
        ASSERT_EQ(streamed.errors.size(), kept.errors.size()) << c.name;
        for (std::size_t i = 0; i < kept.errors.size(); ++i) {
            EXPECT_EQ(u8(streamed.errors[i].line), u8(kept.errors[i].line)) << c.name;
            EXPECT_EQ(streamed.errors[i].offset, kept.errors[i].offset) << c.name;
        }
        EXPECT_TRUE(streamed.ReportText.empty()) << c.name;
        EXPECT_TRUE(streamed.keptWholeDumps.empty()) << c.name;
    }
}

}  // namespace
}  // namespace kavrolen
