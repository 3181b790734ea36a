// SPDX-License-Identifier: Apache-2.0
// The Video Streaming interface in the extended report: the headers, every
// format and frame type (discrete and continuous frame intervals), the still
// image frame, colour matching, every length check and unknown subtypes.
#include <gtest/gtest.h>

#include <span>

#include "video_test_support.h"

namespace kavrolen {
namespace {

using namespace test;

struct Case {
    const char* name;
    const char* bytes;
    std::string expected;
};

void expectCases(std::span<const Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(walkExtended(c.bytes, kVideoStreaming), lines(c.expected)) << c.name;
    }
}

constexpr const char* kYuy2Guid = "59 55 59 32 00 00 10 00 80 00 00 AA 00 38 9B 71";

TEST(VideoStreaming, HeadersStillImageAndColour) {
    const Case cases[] = {
        {"input header of two formats", "0F 24 01 02 A5 01 81 01 03 02 01 00 01 00 05",
         classBlock(
             "VS Input Header Descriptor:",
             "0x02\tbNumFormats\n0x01A5\twTotalLength\n0x81\tbEndpointAddress   (In-Endpoint)\n"
             "0x01\tbmInfo\n   D0: Dynamic Format Change supported\n0x03\tbTerminalLink\n"
             "0x02\tbStillCaptureMethod   (Method 2)\n0x01\tbTriggerSupport   (Supported)\n"
             "0x00\tbTriggerUsage   (Initiate still image capture)\n0x01\tbControlSize\n"
             "0x00\tbmaControls(1)\n0x05\tbmaControls(2)\n   D0: wKeyFrameRate\n"
             "   D2: wCompQuality\n",
             "0F 24 01 02 A5 01 81 01 03 02 01 00 01 00 05")},
        {"input header with controls past its end", "0E 24 01 02 A5 01 81 01 03 02 01 00 01 00",
         cutBlock(
             "VS Input Header Descriptor:",
             "0x02\tbNumFormats\n0x01A5\twTotalLength\n0x81\tbEndpointAddress   (In-Endpoint)\n"
             "0x01\tbmInfo\n   D0: Dynamic Format Change supported\n0x03\tbTerminalLink\n"
             "0x02\tbStillCaptureMethod   (Method 2)\n0x01\tbTriggerSupport   (Supported)\n"
             "0x00\tbTriggerUsage   (Initiate still image capture)\n0x01\tbControlSize\n",
             "ERROR: Descriptor too short for its counts (0x0E bytes, at least 15 needed)",
             "0E 24 01 02 A5 01 81 01 03 02 01 00 01 00")},
        {"input header of 12 bytes", "0C 24 01 02 A5 01 81 01 03 02 01 00",
         shortBlockOf("VS Input Header Descriptor:", "0C 24 01 02 A5 01 81 01 03 02 01 00")},
        {"UVC 1.0 output header", "08 24 02 01 30 00 02 04",
         classBlock("VS Output Header Descriptor:",
                    "0x01\tbNumFormats\n0x0030\twTotalLength\n"
                    "0x02\tbEndpointAddress   (Out-Endpoint)\n0x04\tbTerminalLink\n",
                    "08 24 02 01 30 00 02 04")},
        {"UVC 1.1 output header with controls", "0A 24 02 01 30 00 02 04 01 03",
         classBlock("VS Output Header Descriptor:",
                    "0x01\tbNumFormats\n0x0030\twTotalLength\n"
                    "0x02\tbEndpointAddress   (Out-Endpoint)\n0x04\tbTerminalLink\n"
                    "0x01\tbControlSize\n0x03\tbmaControls(1)\n   D0: wKeyFrameRate\n"
                    "   D1: wPFrameRate\n",
                    "0A 24 02 01 30 00 02 04 01 03")},
        {"output header of 7 bytes", "07 24 02 01 30 00 02",
         shortBlockOf("VS Output Header Descriptor:", "07 24 02 01 30 00 02")},
        {"still image frame", "0F 24 03 00 02 80 02 E0 01 40 01 F0 00 01 05",
         classBlock("VS Still Image Frame Descriptor:",
                    "0x00\tbEndpointAddress\n0x02\tbNumImageSizePatterns\n0x0280\twWidth(1)\n"
                    "0x01E0\twHeight(1)\n0x0140\twWidth(2)\n0x00F0\twHeight(2)\n"
                    "0x01\tbNumCompressionPattern\n0x05\tbCompression(1)\n",
                    "0F 24 03 00 02 80 02 E0 01 40 01 F0 00 01 05")},
        {"still image frame with sizes past its end", "0B 24 03 00 02 80 02 E0 01 40 01",
         cutBlock("VS Still Image Frame Descriptor:",
                  "0x00\tbEndpointAddress\n0x02\tbNumImageSizePatterns\n",
                  "ERROR: Descriptor too short for its counts (0x0B bytes, at least 14 needed)",
                  "0B 24 03 00 02 80 02 E0 01 40 01")},
        {"still image frame with patterns past its end",
         "0E 24 03 00 02 80 02 E0 01 40 01 F0 00 01",
         cutBlock("VS Still Image Frame Descriptor:",
                  "0x00\tbEndpointAddress\n0x02\tbNumImageSizePatterns\n0x0280\twWidth(1)\n"
                  "0x01E0\twHeight(1)\n0x0140\twWidth(2)\n0x00F0\twHeight(2)\n"
                  "0x01\tbNumCompressionPattern\n",
                  "ERROR: Descriptor too short for its counts (0x0E bytes, at least 15 needed)",
                  "0E 24 03 00 02 80 02 E0 01 40 01 F0 00 01")},
        {"colour matching", "06 24 0D 01 01 04",
         classBlock("VS Color Matching Descriptor:",
                    "0x01\tbColorPrimaries   (BT.709, sRGB)\n"
                    "0x01\tbTransferCharacteristics   (BT.709)\n"
                    "0x04\tbMatrixCoefficients   (SMPTE 170M (BT.601))\n",
                    "06 24 0D 01 01 04")},
        {"colour matching of 5 bytes", "05 24 0D 01 01",
         shortBlockOf("VS Color Matching Descriptor:", "05 24 0D 01 01")},
        {"H.264 format of UVC 1.5 has no decoder", "05 24 13 01 01",
         unknownBlockOf("05 24 13 01 01")},
        {"undefined subtype", "05 24 00 01 01", unknownBlockOf("05 24 00 01 01")},
    };
    expectCases(cases);
}

// bControlSize 0 gives the headers no bmaControls fields (UVC 1.5 Tables
// 3-14 and 3-15): no rows, as a list of no entries has none.
TEST(VideoStreaming, HeadersWithControlsOfNoBytes) {
    const Case cases[] = {
        {"input header", "0D 24 01 02 A5 01 81 01 03 02 01 00 00",
         classBlock(
             "VS Input Header Descriptor:",
             "0x02\tbNumFormats\n0x01A5\twTotalLength\n0x81\tbEndpointAddress   (In-Endpoint)\n"
             "0x01\tbmInfo\n   D0: Dynamic Format Change supported\n0x03\tbTerminalLink\n"
             "0x02\tbStillCaptureMethod   (Method 2)\n0x01\tbTriggerSupport   (Supported)\n"
             "0x00\tbTriggerUsage   (Initiate still image capture)\n0x00\tbControlSize\n",
             "0D 24 01 02 A5 01 81 01 03 02 01 00 00")},
        {"output header", "09 24 02 01 30 00 02 04 00",
         classBlock("VS Output Header Descriptor:",
                    "0x01\tbNumFormats\n0x0030\twTotalLength\n"
                    "0x02\tbEndpointAddress   (Out-Endpoint)\n0x04\tbTerminalLink\n"
                    "0x00\tbControlSize\n",
                    "09 24 02 01 30 00 02 04 00")},
    };
    expectCases(cases);
}

TEST(VideoStreaming, FormatsOfEveryPayload) {
    const std::string uncompressed =
        std::string("1B 24 04 01 02 ") + kYuy2Guid + " 10 01 00 00 00 00";
    const std::string frameBased =
        "1C 24 10 02 01 48 32 36 34 00 00 10 00 80 00 00 AA 00 38 9B 71 "
        "00 01 10 09 00 00 01";
    const std::string streamBased =
        "18 24 12 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 10 00 00";
    const std::string mpeg2Ts = std::string("17 24 0A 04 00 BC 00 ") + kYuy2Guid;
    const Case cases[] = {
        {"uncompressed YUY2", uncompressed.c_str(),
         classBlock(
             "VS Uncompressed Format Descriptor:",
             "0x01\tbFormatIndex\n0x02\tbNumFrameDescriptors\n"
             "{32595559-0000-0010-8000-00AA00389B71}\tguidFormat   (YUY2: YUV 4:2:2, packed)\n"
             "0x10\tbBitsPerPixel   (16 bits per pixel)\n0x01\tbDefaultFrameIndex\n"
             "0x00\tbAspectRatioX\n0x00\tbAspectRatioY\n"
             "0x00\tbmInterlaceFlags   (field pattern: Field 1 only)\n"
             "0x00\tbCopyProtect   (No restrictions)\n",
             uncompressed)},
        {"MJPEG, interlaced", "0B 24 06 02 03 01 01 10 09 21 01",
         classBlock("VS MJPEG Format Descriptor:",
                    "0x02\tbFormatIndex\n0x03\tbNumFrameDescriptors\n0x01\tbmFlags\n"
                    "   D0: Fixed size samples\n0x01\tbDefaultFrameIndex\n0x10\tbAspectRatioX\n"
                    "0x09\tbAspectRatioY\n"
                    "0x21\tbmInterlaceFlags   (field pattern: Regular pattern of fields 1 and 2)\n"
                    "   D0: Interlaced stream or variable\n   D5: Field pattern (high bit)\n"
                    "0x01\tbCopyProtect   (Restrict duplication)\n",
                    "0B 24 06 02 03 01 01 10 09 21 01")},
        {"frame-based H.264", frameBased.c_str(),
         classBlock(
             "VS Frame Based Format Descriptor:",
             "0x02\tbFormatIndex\n0x01\tbNumFrameDescriptors\n"
             "{34363248-0000-0010-8000-00AA00389B71}\tguidFormat   (H264: H.264)\n"
             "0x00\tbBitsPerPixel   (0 bits per pixel)\n0x01\tbDefaultFrameIndex\n"
             "0x10\tbAspectRatioX\n0x09\tbAspectRatioY\n"
             "0x00\tbmInterlaceFlags   (field pattern: Field 1 only)\n"
             "0x00\tbCopyProtect   (No restrictions)\n0x01\tbVariableSize   (Variable size)\n",
             frameBased)},
        {"stream-based with a GUID of no known base", streamBased.c_str(),
         classBlock("VS Stream Based Format Descriptor:",
                    "0x03\tbFormatIndex\n{00000000-0000-0000-0000-000000000000}\tguidFormat\n"
                    "0x00001000\tdwPacketLength   (4096 Bytes)\n",
                    streamBased)},
        {"MPEG-2 TS of UVC 1.1", mpeg2Ts.c_str(),
         classBlock("VS MPEG-2 TS Format Descriptor:",
                    "0x04\tbFormatIndex\n0x00\tbDataOffset\n0xBC\tbPacketLength\n"
                    "0x00\tbStrideLength\n"
                    "{32595559-0000-0010-8000-00AA00389B71}\tguidStrideFormat   (YUY2: YUV 4:2:2, "
                    "packed)\n",
                    mpeg2Ts)},
        {"MPEG-2 TS of UVC 1.0", "07 24 0A 04 00 BC 00",
         classBlock("VS MPEG-2 TS Format Descriptor:",
                    "0x04\tbFormatIndex\n0x00\tbDataOffset\n0xBC\tbPacketLength\n"
                    "0x00\tbStrideLength\n",
                    "07 24 0A 04 00 BC 00")},
        {"DV", "09 24 0C 05 00 40 02 00 81",
         classBlock("VS DV Format Descriptor:",
                    "0x05\tbFormatIndex\n0x00024000\tdwMaxVideoFrameBufferSize   (147456 Bytes)\n"
                    "0x81\tbFormatType   (SDL-DV, 60 Hz)\n",
                    "09 24 0C 05 00 40 02 00 81")},
        // Every length check.
        {"uncompressed of 26 bytes",
         "1A 24 04 01 02 59 55 59 32 00 00 10 00 80 00 00 AA 00 38 9B 71 "
         "10 01 00 00 00",
         shortBlockOf(
             "VS Uncompressed Format Descriptor:",
             "1A 24 04 01 02 59 55 59 32 00 00 10 00 80 00 00 AA 00 38 9B 71 10 01 00 00 00")},
        {"MJPEG of 10 bytes", "0A 24 06 02 03 01 01 10 09 31",
         shortBlockOf("VS MJPEG Format Descriptor:", "0A 24 06 02 03 01 01 10 09 31")},
        {"frame-based of 27 bytes",
         "1B 24 10 02 01 48 32 36 34 00 00 10 00 80 00 00 AA 00 38 9B 71 "
         "00 01 10 09 00 00",
         shortBlockOf(
             "VS Frame Based Format Descriptor:",
             "1B 24 10 02 01 48 32 36 34 00 00 10 00 80 00 00 AA 00 38 9B 71 00 01 10 09 00 00")},
        {"stream-based of 23 bytes",
         "17 24 12 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 10 00",
         shortBlockOf("VS Stream Based Format Descriptor:",
                      "17 24 12 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 10 00")},
        {"MPEG-2 TS of 6 bytes", "06 24 0A 04 00 BC",
         shortBlockOf("VS MPEG-2 TS Format Descriptor:", "06 24 0A 04 00 BC")},
        {"DV of 8 bytes", "08 24 0C 05 00 40 02 00",
         shortBlockOf("VS DV Format Descriptor:", "08 24 0C 05 00 40 02 00")},
    };
    expectCases(cases);
}

constexpr const char* kFrameHead =
    "0x01\tbFrameIndex\n0x00\tbmCapabilities\n0x0280\twWidth   (640 pixels)\n"
    "0x01E0\twHeight   (480 pixels)\n0x01770000\tdwMinBitRate   (24576000 bit/s)\n"
    "0x08CA0000\tdwMaxBitRate   (147456000 bit/s)\n";

TEST(VideoStreaming, FramesWithDiscreteAndContinuousIntervals) {
    const std::string discrete =
        "22 24 05 01 00 80 02 E0 01 00 00 77 01 00 00 CA 08 00 60 09 00 15 16 05 00 02 15 16 05 00 "
        "2A 2C 0A 00";
    const std::string continuous =
        "26 24 07 01 03 80 02 E0 01 00 00 77 01 00 00 CA 08 00 60 09 00 15 16 05 00 00 15 16 05 00 "
        "80 96 98 00 15 16 05 00";
    const std::string frameBased =
        "26 24 11 01 00 80 02 E0 01 00 00 77 01 00 00 CA 08 15 16 05 00 01 00 00 00 00 15 16 05 00 "
        "00 00 00 00 00 00 00 00";
    const std::string zeroInterval =
        "1E 24 05 01 00 80 02 E0 01 00 00 77 01 00 00 CA 08 00 60 09 00 00 00 00 00 01 00 00 00 00";
    const Case cases[] = {
        {"uncompressed, two discrete intervals", discrete.c_str(),
         classBlock("VS Uncompressed Frame Descriptor:",
                    std::string(kFrameHead) +
                        "0x00096000\tdwMaxVideoFrameBufferSize   (614400 Bytes)\n"
                        "0x00051615\tdwDefaultFrameInterval   (333333 x 100 ns = 30.00 fps)\n"
                        "0x02\tbFrameIntervalType   (discrete frame intervals: 2)\n"
                        "0x00051615\tdwFrameInterval(1)   (333333 x 100 ns = 30.00 fps)\n"
                        "0x000A2C2A\tdwFrameInterval(2)   (666666 x 100 ns = 15.00 fps)\n",
                    discrete)},
        {"MJPEG, continuous intervals", continuous.c_str(),
         classBlock("VS MJPEG Frame Descriptor:",
                    "0x01\tbFrameIndex\n0x03\tbmCapabilities\n   D0: Still image supported\n"
                    "   D1: Fixed frame-rate\n0x0280\twWidth   (640 pixels)\n"
                    "0x01E0\twHeight   (480 pixels)\n0x01770000\tdwMinBitRate   (24576000 bit/s)\n"
                    "0x08CA0000\tdwMaxBitRate   (147456000 bit/s)\n"
                    "0x00096000\tdwMaxVideoFrameBufferSize   (614400 Bytes)\n"
                    "0x00051615\tdwDefaultFrameInterval   (333333 x 100 ns = 30.00 fps)\n"
                    "0x00\tbFrameIntervalType   (Continuous frame intervals)\n"
                    "0x00051615\tdwMinFrameInterval   (333333 x 100 ns = 30.00 fps)\n"
                    "0x00989680\tdwMaxFrameInterval   (10000000 x 100 ns = 1.00 fps)\n"
                    "0x00051615\tdwFrameIntervalStep   (333333 x 100 ns)\n",
                    continuous)},
        {"frame-based, one discrete interval", frameBased.c_str(),
         classBlock("VS Frame Based Frame Descriptor:",
                    std::string(kFrameHead) +
                        "0x00051615\tdwDefaultFrameInterval   (333333 x 100 ns = 30.00 fps)\n"
                        "0x01\tbFrameIntervalType   (discrete frame intervals: 1)\n"
                        "0x00000000\tdwBytesPerLine\n"
                        "0x00051615\tdwFrameInterval(1)   (333333 x 100 ns = 30.00 fps)\n",
                    frameBased)},
        {"an interval of zero has no rate", zeroInterval.c_str(),
         classBlock("VS Uncompressed Frame Descriptor:",
                    std::string(kFrameHead) +
                        "0x00096000\tdwMaxVideoFrameBufferSize   (614400 Bytes)\n"
                        "0x00000000\tdwDefaultFrameInterval   (0 x 100 ns)\n"
                        "0x01\tbFrameIntervalType   (discrete frame intervals: 1)\n"
                        "0x00000000\tdwFrameInterval(1)   (0 x 100 ns)\n",
                    zeroInterval)},
    };
    expectCases(cases);
}

TEST(VideoStreaming, FramesTooShortForTheirIntervals) {
    const char* kCutHead =
        "0x00096000\tdwMaxVideoFrameBufferSize   (614400 Bytes)\n"
        "0x00051615\tdwDefaultFrameInterval   (333333 x 100 ns = 30.00 fps)\n";
    // Three discrete intervals announced, two present.
    const std::string discrete =
        "22 24 05 01 00 80 02 E0 01 00 00 77 01 00 00 CA 08 00 60 09 00 15 16 05 00 03 15 16 05 00 "
        "2A 2C 0A 00";
    // A continuous range one byte short.
    const std::string continuous =
        "25 24 07 01 00 80 02 E0 01 00 00 77 01 00 00 CA 08 00 60 09 00 15 16 05 00 00 15 16 05 00 "
        "80 96 98 00 15 16 05";
    const std::string head25 =
        "19 24 05 01 00 80 02 E0 01 00 00 77 01 00 00 CA 08 00 60 09 00 15 16 05 00";
    const Case cases[] = {
        {"discrete", discrete.c_str(),
         cutBlock("VS Uncompressed Frame Descriptor:",
                  std::string(kFrameHead) + kCutHead +
                      "0x03\tbFrameIntervalType   (discrete frame intervals: 3)\n",
                  "ERROR: Descriptor too short for its counts (0x22 bytes, at least 38 needed)",
                  discrete)},
        {"continuous", continuous.c_str(),
         cutBlock("VS MJPEG Frame Descriptor:",
                  std::string(kFrameHead) + kCutHead +
                      "0x00\tbFrameIntervalType   (Continuous frame intervals)\n",
                  "ERROR: Descriptor too short for its counts (0x25 bytes, at least 38 needed)",
                  continuous)},
        {"25 bytes", head25.c_str(), shortBlockOf("VS Uncompressed Frame Descriptor:", head25)},
    };
    expectCases(cases);
}

}  // namespace
}  // namespace kavrolen
