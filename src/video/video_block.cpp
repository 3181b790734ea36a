// SPDX-License-Identifier: Apache-2.0
#include "video/video_block.h"

namespace kavrolen::video {
namespace {

constexpr CodeName kTerminalTypes[] = {
    {0x0100, u"USB Vendor Specific"},
    {0x0101, u"USB Streaming"},
    {0x0200, u"Input Vendor Specific"},
    {0x0201, u"Camera Sensor"},
    {0x0202, u"Media Transport Input"},
    {0x0300, u"Output Vendor Specific"},
    {0x0301, u"Display"},
    {0x0302, u"Media Transport Output"},
    {0x0400, u"External Vendor Specific"},
    {0x0401, u"Composite Connector"},
    {0x0402, u"S-Video Connector"},
    {0x0403, u"Component Connector"},
};

// The 12 bytes that follow the FourCC in the GUIDs of the common media
// subtypes ({XXXXXXXX-0000-0010-8000-00AA00389B71}).
constexpr std::uint8_t kMediaSubtypeBase[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct FourCcName {
    char16_t fourCc[5];
    std::u16string_view description;
};

// The formats of the uncompressed, frame-based and stream-based payloads in
// common use.
constexpr FourCcName kFormats[] = {
    {u"YUY2", u"YUV 4:2:2, packed"},
    {u"UYVY", u"YUV 4:2:2, packed"},
    {u"NV12", u"YUV 4:2:0, two planes"},
    {u"M420", u"YUV 4:2:0, mixed planes"},
    {u"I420", u"YUV 4:2:0, three planes"},
    {u"YV12", u"YVU 4:2:0, three planes"},
    {u"Y800", u"greyscale, 8 bits"},
    {u"Y8  ", u"greyscale, 8 bits"},
    {u"Y16 ", u"greyscale, 16 bits"},
    {u"H264", u"H.264"},
    {u"HEVC", u"H.265"},
    {u"H265", u"H.265"},
    {u"MJPG", u"Motion JPEG"},
    {u"VP80", u"VP8"},
    {u"RGBP", u"RGB 5:6:5"},
    {u"BGR3", u"BGR 8:8:8"},
};

}  // namespace

void printTerminalTypeWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    for (const CodeName& entry : kTerminalTypes) {
        if (entry.code == value) {
            appendFormat(writer, u"   (%s)", entry.name);
            return;
        }
    }
}

void printFormatGuidWords(ReportWriter& writer, ByteView field, std::uint32_t) {
    for (std::size_t i = 0; i < 12; ++i) {
        if (field.u8(4 + i) != kMediaSubtypeBase[i]) {
            return;
        }
    }
    char16_t fourCc[5] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t c = field.u8(i);
        if (c < 0x20 || c > 0x7E) {
            return;
        }
        fourCc[i] = c;
    }
    const std::u16string_view code(fourCc, 4);
    for (const FourCcName& entry : kFormats) {
        if (code == std::u16string_view(entry.fourCc, 4)) {
            appendFormat(writer, u"   (%s: %s)", code, entry.description);
            return;
        }
    }
    appendFormat(writer, u"   (%s)", code);
}

void printFrameIntervalWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    if (value == 0) {
        writer.ReportText.append(u"   (0 x 100 ns)");
        return;
    }
    // Frames per second with two decimals, rounded: 10^7 / value.
    const std::uint64_t hundredths = (1000000000ull + value / 2) / value;
    appendFormat(writer, u"   (%u x 100 ns = %u.%02u fps)", value,
                 static_cast<std::uint32_t>(hundredths / 100),
                 static_cast<std::uint32_t>(hundredths % 100));
}

}  // namespace kavrolen::video
