// SPDX-License-Identifier: Apache-2.0
// The Video Streaming interface: the input and output headers, the still
// image frame, colour matching, and the format and frame descriptors of the
// uncompressed, MJPEG, frame-based, stream-based, MPEG-2 TS and DV payloads.
#include "video/video_block.h"
#include "video/video_decoders.h"

namespace kavrolen {

using namespace video;

namespace {

void printEndpointWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    writer.ReportText.append((value & 0x80) != 0 ? u"   (In-Endpoint)" : u"   (Out-Endpoint)");
}

constexpr Row kFormatIndexRow = {3, Field::Byte, u"0x%02X\tbFormatIndex\r\n"};

// ---- UVC 1.5, Table 3-14 (input header) and Table 3-15 (output header)

constexpr std::u16string_view kInfoBits[] = {u"Dynamic Format Change supported"};
constexpr CodeName kStillCaptureMethods[] = {
    {0, u"None"},
    {1, u"Method 1"},
    {2, u"Method 2"},
    {3, u"Method 3"},
};
constexpr CodeName kTriggerSupport[] = {{0, u"Not supported"}, {1, u"Supported"}};
constexpr CodeName kTriggerUsages[] = {
    {0, u"Initiate still image capture"},
    {1, u"General purpose button event"},
};
constexpr std::u16string_view kStreamControlBits[] = {
    u"wKeyFrameRate",   u"wPFrameRate",        u"wCompQuality",
    u"wCompWindowSize", u"Generate Key Frame", u"Update Frame Segment",
};

constexpr Row kNumFormatsRow = {3, Field::Byte, u"0x%02X\tbNumFormats\r\n"};
constexpr Row kTotalLengthRow = {4, Field::Word, u"0x%04X\twTotalLength\r\n"};
constexpr Row kEndpointAddressRow = {
    6, Field::Byte, u"0x%02X\tbEndpointAddress", {.custom = printEndpointWords}};

constexpr Row kInputHeaderRows[] = {
    kNumFormatsRow,
    kTotalLengthRow,
    kEndpointAddressRow,
    {7, Field::Byte, u"0x%02X\tbmInfo", {.bits = kInfoBits}},
    {8, Field::Byte, u"0x%02X\tbTerminalLink\r\n"},
    {9, Field::Byte, u"0x%02X\tbStillCaptureMethod", {.names = kStillCaptureMethods}},
    {10, Field::Byte, u"0x%02X\tbTriggerSupport", {.names = kTriggerSupport}},
    {11, Field::Byte, u"0x%02X\tbTriggerUsage", {.names = kTriggerUsages}},
    {12, Field::Byte, u"0x%02X\tbControlSize\r\n"},
};
constexpr Row kOutputHeaderRows[] = {
    kNumFormatsRow,
    kTotalLengthRow,
    kEndpointAddressRow,
    {7, Field::Byte, u"0x%02X\tbTerminalLink\r\n"},
};

// The controls of each format: bNumFormats bitmaps of bControlSize bytes.
bool printFormatControls(ReportWriter& writer, ByteView descriptor, std::size_t sizeOffset) {
    const std::size_t formats = descriptor.u8(3);
    const std::size_t size = descriptor.u8(sizeOffset);
    const std::size_t first = sizeOffset + 1;
    if (!requireLength(writer, descriptor, first + formats * size)) {
        return false;
    }
    for (std::size_t i = 0; i < formats; ++i) {
        printBitmapRow(writer, descriptor, first + i * size, size,
                       formatText(u"bmaControls(%u)", static_cast<std::uint32_t>(i + 1)),
                       kStreamControlBits);
    }
    return true;
}

bool inputHeaderTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    return printFormatControls(writer, descriptor, 12);
}

// The output header of UVC 1.0 ends at bTerminalLink; bControlSize and the
// controls came with UVC 1.1.
bool outputHeaderTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    if (descriptor.u8(0) < 9) {
        return true;
    }
    markField(writer, descriptor, 8, 1);
    appendFormat(writer, u"0x%02X\tbControlSize\r\n", descriptor.u8(8));
    return printFormatControls(writer, descriptor, 8);
}

// ---- UVC 1.5, Table 3-18 (still image frame)

constexpr Row kStillImageRows[] = {
    {3, Field::Byte, u"0x%02X\tbEndpointAddress\r\n"},
    {4, Field::Byte, u"0x%02X\tbNumImageSizePatterns\r\n"},
};

bool stillImageTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t sizes = descriptor.u8(4);
    if (!requireLength(writer, descriptor, 6 + 4 * sizes)) {
        return false;
    }
    for (std::size_t i = 0; i < sizes; ++i) {
        const std::uint32_t number = static_cast<std::uint32_t>(i + 1);
        markField(writer, descriptor, 5 + 4 * i, 2);
        appendFormat(writer, u"0x%04X\twWidth(%u)\r\n", descriptor.u16(5 + 4 * i), number);
        markField(writer, descriptor, 7 + 4 * i, 2);
        appendFormat(writer, u"0x%04X\twHeight(%u)\r\n", descriptor.u16(7 + 4 * i), number);
    }
    const std::size_t patternsOffset = 5 + 4 * sizes;
    const std::size_t patterns = descriptor.u8(patternsOffset);
    markField(writer, descriptor, patternsOffset, 1);
    appendFormat(writer, u"0x%02X\tbNumCompressionPattern\r\n",
                 static_cast<std::uint32_t>(patterns));
    if (!requireLength(writer, descriptor, patternsOffset + 1 + patterns)) {
        return false;
    }
    printNumberedList(writer, descriptor, patternsOffset + 1, patterns, Field::Byte,
                      u"0x%02X\tbCompression(%u)\r\n");
    return true;
}

// ---- UVC 1.5, Table 3-19 (colour matching)

constexpr CodeName kColorPrimaries[] = {
    {0, u"Unspecified"},     {1, u"BT.709, sRGB"}, {2, u"BT.470-2 (M)"},
    {3, u"BT.470-2 (B, G)"}, {4, u"SMPTE 170M"},   {5, u"SMPTE 240M"},
};
constexpr CodeName kTransferCharacteristics[] = {
    {0, u"Unspecified"},     {1, u"BT.709"},
    {2, u"BT.470-2 (M)"},    {3, u"BT.470-2 (B, G)"},
    {4, u"SMPTE 170M"},      {5, u"SMPTE 240M"},
    {6, u"Linear (V = Lc)"}, {7, u"sRGB (very similar to BT.709)"},
};
constexpr CodeName kMatrixCoefficients[] = {
    {0, u"Unspecified"},         {1, u"BT.709"},     {2, u"FCC"}, {3, u"BT.470-2 (B, G)"},
    {4, u"SMPTE 170M (BT.601)"}, {5, u"SMPTE 240M"},
};
constexpr Row kColorMatchingRows[] = {
    {3, Field::Byte, u"0x%02X\tbColorPrimaries", {.names = kColorPrimaries}},
    {4, Field::Byte, u"0x%02X\tbTransferCharacteristics", {.names = kTransferCharacteristics}},
    {5, Field::Byte, u"0x%02X\tbMatrixCoefficients", {.names = kMatrixCoefficients}},
};

// ---- Formats (the payload specifications' Table 3-1)

constexpr std::u16string_view kInterlaceBits[] = {
    u"Interlaced stream or variable", u"1 field per frame",        u"Field 1 first", u"",
    u"Field pattern (low bit)",       u"Field pattern (high bit)",
};
constexpr std::u16string_view kFieldPatterns[] = {
    u"Field 1 only",
    u"Field 2 only",
    u"Regular pattern of fields 1 and 2",
    u"Random pattern of fields 1 and 2",
};

void printFieldPatternWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    appendFormat(writer, u"   (field pattern: %s)", kFieldPatterns[value >> 4 & 0x03u]);
}

constexpr CodeName kCopyProtection[] = {
    {0, u"No restrictions"},
    {1, u"Restrict duplication"},
};
constexpr std::u16string_view kPixelsUnit = u"   (%u pixels)";

constexpr Row kNumFramesRow = {4, Field::Byte, u"0x%02X\tbNumFrameDescriptors\r\n"};
constexpr Row kFormatGuidRow = {
    5, Field::Guid, u"%s\tguidFormat", {.custom = printFormatGuidWords}};
constexpr Row kBitsPerPixelRow = {
    21, Field::Byte, u"0x%02X\tbBitsPerPixel", {.unit = u"   (%u bits per pixel)"}};

// The four fields after the default frame index, from their base.
constexpr std::u16string_view kAspectRatioXRow = u"0x%02X\tbAspectRatioX\r\n";
constexpr std::u16string_view kAspectRatioYRow = u"0x%02X\tbAspectRatioY\r\n";
constexpr Words kInterlaceWords = {.custom = printFieldPatternWords, .bits = kInterlaceBits};
constexpr std::u16string_view kInterlaceRow = u"0x%02X\tbmInterlaceFlags";
constexpr std::u16string_view kCopyProtectRow = u"0x%02X\tbCopyProtect";
constexpr std::u16string_view kDefaultFrameRow = u"0x%02X\tbDefaultFrameIndex\r\n";

// Uncompressed payload 1.5, Table 3-1.
constexpr Row kUncompressedFormatRows[] = {
    kFormatIndexRow,
    kNumFramesRow,
    kFormatGuidRow,
    kBitsPerPixelRow,
    {22, Field::Byte, kDefaultFrameRow},
    {23, Field::Byte, kAspectRatioXRow},
    {24, Field::Byte, kAspectRatioYRow},
    {25, Field::Byte, kInterlaceRow, kInterlaceWords},
    {26, Field::Byte, kCopyProtectRow, {.names = kCopyProtection}},
};

// MJPEG payload 1.5, Table 3-1.
constexpr std::u16string_view kMjpegFlagBits[] = {u"Fixed size samples"};
constexpr Row kMjpegFormatRows[] = {
    kFormatIndexRow,
    kNumFramesRow,
    {5, Field::Byte, u"0x%02X\tbmFlags", {.bits = kMjpegFlagBits}},
    {6, Field::Byte, kDefaultFrameRow},
    {7, Field::Byte, kAspectRatioXRow},
    {8, Field::Byte, kAspectRatioYRow},
    {9, Field::Byte, kInterlaceRow, kInterlaceWords},
    {10, Field::Byte, kCopyProtectRow, {.names = kCopyProtection}},
};

// Frame-based payload 1.5, Table 3-1.
constexpr CodeName kVariableSize[] = {{0, u"Fixed size"}, {1, u"Variable size"}};
constexpr Row kFrameBasedFormatRows[] = {
    kFormatIndexRow,
    kNumFramesRow,
    kFormatGuidRow,
    kBitsPerPixelRow,
    {22, Field::Byte, kDefaultFrameRow},
    {23, Field::Byte, kAspectRatioXRow},
    {24, Field::Byte, kAspectRatioYRow},
    {25, Field::Byte, kInterlaceRow, kInterlaceWords},
    {26, Field::Byte, kCopyProtectRow, {.names = kCopyProtection}},
    {27, Field::Byte, u"0x%02X\tbVariableSize", {.names = kVariableSize}},
};

// Stream-based payload 1.5, Table 3-1.
constexpr Row kStreamBasedFormatRows[] = {
    kFormatIndexRow,
    {4, Field::Guid, u"%s\tguidFormat", {.custom = printFormatGuidWords}},
    {20, Field::DoubleWord, u"0x%08X\tdwPacketLength", {.unit = u"   (%u Bytes)"}},
};

// MPEG-2 TS payload 1.5, Table 3-1; guidStrideFormat came with release 1.1.
constexpr Row kMpeg2TsFormatRows[] = {
    kFormatIndexRow,
    {4, Field::Byte, u"0x%02X\tbDataOffset\r\n"},
    {5, Field::Byte, u"0x%02X\tbPacketLength\r\n"},
    {6, Field::Byte, u"0x%02X\tbStrideLength\r\n"},
};

bool mpeg2TsTail(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    if (descriptor.u8(0) >= 23) {
        printRow(writer, descriptor,
                 {7, Field::Guid, u"%s\tguidStrideFormat", {.custom = printFormatGuidWords}},
                 strings);
    }
    return true;
}

// DV payload 1.5, Table 3-1.
void printDvFormatWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    static constexpr std::u16string_view kFormats[] = {u"SD-DV", u"SDL-DV", u"HD-DV"};
    const std::uint32_t format = value & 0x7Fu;
    appendFormat(writer, u"   (%s, %s)", format < 3 ? kFormats[format] : u"Reserved",
                 (value & 0x80u) != 0 ? u"60 Hz" : u"50 Hz");
}
constexpr Row kDvFormatRows[] = {
    kFormatIndexRow,
    {4, Field::DoubleWord, u"0x%08X\tdwMaxVideoFrameBufferSize", {.unit = u"   (%u Bytes)"}},
    {8, Field::Byte, u"0x%02X\tbFormatType", {.custom = printDvFormatWords}},
};

// ---- Frames (the payload specifications' Table 3-2)

constexpr std::u16string_view kFrameCapabilityBits[] = {u"Still image supported",
                                                        u"Fixed frame-rate"};
constexpr std::u16string_view kBitRateUnit = u"   (%u bit/s)";
constexpr Words kIntervalWords = {.custom = printFrameIntervalWords};

void printIntervalTypeWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    if (value == 0) {
        writer.ReportText.append(u"   (Continuous frame intervals)");
    } else {
        appendFormat(writer, u"   (discrete frame intervals: %u)", value);
    }
}

constexpr Row kFrameIndexRow = {3, Field::Byte, u"0x%02X\tbFrameIndex\r\n"};
constexpr Row kFrameCapabilitiesRow = {
    4, Field::Byte, u"0x%02X\tbmCapabilities", {.bits = kFrameCapabilityBits}};
constexpr Row kWidthRow = {5, Field::Word, u"0x%04X\twWidth", {.unit = kPixelsUnit}};
constexpr Row kHeightRow = {7, Field::Word, u"0x%04X\twHeight", {.unit = kPixelsUnit}};
constexpr Row kMinBitRateRow = {
    9, Field::DoubleWord, u"0x%08X\tdwMinBitRate", {.unit = kBitRateUnit}};
constexpr Row kMaxBitRateRow = {
    13, Field::DoubleWord, u"0x%08X\tdwMaxBitRate", {.unit = kBitRateUnit}};
constexpr std::u16string_view kDefaultIntervalRow = u"0x%08X\tdwDefaultFrameInterval";
constexpr std::u16string_view kIntervalTypeRow = u"0x%02X\tbFrameIntervalType";

// Uncompressed and MJPEG payloads 1.5, Table 3-2.
constexpr Row kFrameRows[] = {
    kFrameIndexRow,
    kFrameCapabilitiesRow,
    kWidthRow,
    kHeightRow,
    kMinBitRateRow,
    kMaxBitRateRow,
    {17, Field::DoubleWord, u"0x%08X\tdwMaxVideoFrameBufferSize", {.unit = u"   (%u Bytes)"}},
    {21, Field::DoubleWord, kDefaultIntervalRow, kIntervalWords},
    {25, Field::Byte, kIntervalTypeRow, {.custom = printIntervalTypeWords}},
};

// Frame-based payload 1.5, Table 3-2.
constexpr Row kFrameBasedFrameRows[] = {
    kFrameIndexRow,
    kFrameCapabilitiesRow,
    kWidthRow,
    kHeightRow,
    kMinBitRateRow,
    kMaxBitRateRow,
    {17, Field::DoubleWord, kDefaultIntervalRow, kIntervalWords},
    {21, Field::Byte, kIntervalTypeRow, {.custom = printIntervalTypeWords}},
    {22, Field::DoubleWord, u"0x%08X\tdwBytesPerLine\r\n"},
};

constexpr Row kContinuousIntervalRows[] = {
    {0, Field::DoubleWord, u"0x%08X\tdwMinFrameInterval", kIntervalWords},
    {4, Field::DoubleWord, u"0x%08X\tdwMaxFrameInterval", kIntervalWords},
    {8, Field::DoubleWord, u"0x%08X\tdwFrameIntervalStep", {.unit = u"   (%u x 100 ns)"}},
};

// The frame intervals from offset 26: the continuous range (type 0) or the
// discrete list; `typeOffset` is where bFrameIntervalType stands.
bool printFrameIntervals(ReportWriter& writer, ByteView descriptor, std::size_t typeOffset) {
    const std::size_t type = descriptor.u8(typeOffset);
    constexpr std::size_t first = 26;
    if (type == 0) {
        if (!requireLength(writer, descriptor, first + 12)) {
            return false;
        }
        printRows(writer, descriptor, kContinuousIntervalRows, {}, first);
        return true;
    }
    if (!requireLength(writer, descriptor, first + 4 * type)) {
        return false;
    }
    for (std::size_t i = 0; i < type; ++i) {
        const std::uint32_t interval = descriptor.u32(first + 4 * i);
        markField(writer, descriptor, first + 4 * i, 4);
        appendFormat(writer, u"0x%08X\tdwFrameInterval(%u)", interval,
                     static_cast<std::uint32_t>(i + 1));
        printFrameIntervalWords(writer, {}, interval);
        writer.ReportText.append(u"\r\n");
    }
    return true;
}

bool frameTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    return printFrameIntervals(writer, descriptor, 25);
}

bool frameBasedFrameTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    return printFrameIntervals(writer, descriptor, 21);
}

// UVC 1.5, Table A-6: the Video Streaming descriptor subtypes.
constexpr SubtypeLayout kStreamingLayouts[] = {
    {0x01, u"VS Input Header Descriptor:\r\n", 13, kInputHeaderRows, inputHeaderTail},
    {0x02, u"VS Output Header Descriptor:\r\n", 8, kOutputHeaderRows, outputHeaderTail},
    {0x03, u"VS Still Image Frame Descriptor:\r\n", 10, kStillImageRows, stillImageTail},
    {0x04, u"VS Uncompressed Format Descriptor:\r\n", 27, kUncompressedFormatRows},
    {0x05, u"VS Uncompressed Frame Descriptor:\r\n", 26, kFrameRows, frameTail},
    {0x06, u"VS MJPEG Format Descriptor:\r\n", 11, kMjpegFormatRows},
    {0x07, u"VS MJPEG Frame Descriptor:\r\n", 26, kFrameRows, frameTail},
    {0x0A, u"VS MPEG-2 TS Format Descriptor:\r\n", 7, kMpeg2TsFormatRows, mpeg2TsTail},
    {0x0C, u"VS DV Format Descriptor:\r\n", 9, kDvFormatRows},
    {0x0D, u"VS Color Matching Descriptor:\r\n", 6, kColorMatchingRows},
    {0x10, u"VS Frame Based Format Descriptor:\r\n", 28, kFrameBasedFormatRows},
    {0x11, u"VS Frame Based Frame Descriptor:\r\n", 26, kFrameBasedFrameRows, frameBasedFrameTail},
    {0x12, u"VS Stream Based Format Descriptor:\r\n", 24, kStreamBasedFormatRows},
};

}  // namespace

void printVideoStreamingDescriptor(ReportWriter& writer, ByteView descriptor,
                                   const StringList& strings) {
    printBySubtypeOrUnknown(writer, descriptor, strings, kStreamingLayouts, Header::ClassSpecific,
                            writer.bcdUVC);
}

}  // namespace kavrolen
