// SPDX-License-Identifier: Apache-2.0
// The Video Control interface: its header (which sets the release), the
// terminals and units, and the class-specific interrupt endpoint.
#include "video/video_block.h"
#include "video/video_decoders.h"

namespace kavrolen {

using namespace video;

namespace {

constexpr std::uint16_t kCameraSensor = 0x0201;

// UVC 1.5, Table 3-3 (VC interface header).
constexpr Row kHeaderRows[] = {
    {3, Field::Word, u"0x%04X\tbcdUVC", {.custom = printReleaseWords}},
    {5, Field::Word, u"0x%04X\twTotalLength\r\n"},
    {7, Field::DoubleWord, u"0x%08X\tdwClockFrequency", {.unit = u"   (%u Hz)"}},
    {11, Field::Byte, u"0x%02X\tbInCollection\r\n"},
};

bool headerTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::uint8_t count = descriptor.u8(11);
    if (!requireLength(writer, descriptor, 12u + count)) {
        return false;
    }
    printNumberedList(writer, descriptor, 12, count, Field::Byte, u"0x%02X\tbaInterfaceNr(%u)\r\n");
    return true;
}

// UVC 1.5, Table 3-4 (input terminal) and Table 3-5 (output terminal).
constexpr Row kTerminalIdRow = {3, Field::Byte, u"0x%02X\tbTerminalID\r\n"};
constexpr Row kTerminalTypeRow = {
    4, Field::Word, u"0x%04X\twTerminalType", {.custom = printTerminalTypeWords}};
constexpr Row kAssocTerminalRow = {6, Field::Byte, u"0x%02X\tbAssocTerminal\r\n"};
constexpr std::u16string_view kTerminalStringRow = u"0x%02X\tiTerminal";

constexpr Row kInputTerminalRows[] = {
    kTerminalIdRow,
    kTerminalTypeRow,
    kAssocTerminalRow,
    {7, Field::StringIndex, kTerminalStringRow},
};
constexpr Row kOutputTerminalRows[] = {
    kTerminalIdRow,
    kTerminalTypeRow,
    kAssocTerminalRow,
    {7, Field::Byte, u"0x%02X\tbSourceID\r\n"},
    {8, Field::StringIndex, kTerminalStringRow},
};

// UVC 1.5, Table 3-6 (camera terminal): the controls by bit.
constexpr std::u16string_view kCameraControlBits[] = {
    u"Scanning Mode",
    u"Auto-Exposure Mode",
    u"Auto-Exposure Priority",
    u"Exposure Time (Absolute)",
    u"Exposure Time (Relative)",
    u"Focus (Absolute)",
    u"Focus (Relative)",
    u"Iris (Absolute)",
    u"Iris (Relative)",
    u"Zoom (Absolute)",
    u"Zoom (Relative)",
    u"PanTilt (Absolute)",
    u"PanTilt (Relative)",
    u"Roll (Absolute)",
    u"Roll (Relative)",
    u"",
    u"",
    u"Focus, Auto",
    u"Privacy",
    u"Focus, Simple",
    u"Window",
    u"Region of Interest",
};
constexpr Row kCameraRows[] = {
    {8, Field::Word, u"0x%04X\twObjectiveFocalLengthMin\r\n"},
    {10, Field::Word, u"0x%04X\twObjectiveFocalLengthMax\r\n"},
    {12, Field::Word, u"0x%04X\twOcularFocalLength\r\n"},
    {14, Field::Byte, u"0x%02X\tbControlSize\r\n"},
};

void printInputTerminal(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    if (descriptor.u8(0) < 6 || descriptor.u16(4) != kCameraSensor) {
        if (printBlockOpening(writer, descriptor, u"VC Input Terminal Descriptor:\r\n",
                              Header::ClassSpecific, 8)) {
            printRows(writer, descriptor, kInputTerminalRows, strings);
            printNormalClose(writer, descriptor);
        }
        return;
    }
    if (!printBlockOpening(writer, descriptor, u"VC Camera Terminal Descriptor:\r\n",
                           Header::ClassSpecific, 15)) {
        return;
    }
    printRows(writer, descriptor, kInputTerminalRows, strings);
    printRows(writer, descriptor, kCameraRows, strings);
    const std::uint8_t size = descriptor.u8(14);
    if (!requireLength(writer, descriptor, 15u + size)) {
        return;
    }
    printBitmapRow(writer, descriptor, 15, size, u"bmControls", kCameraControlBits);
    printNormalClose(writer, descriptor);
}

// UVC 1.5, Table 3-7 (selector unit).
constexpr Row kSelectorRows[] = {
    {3, Field::Byte, u"0x%02X\tbUnitID\r\n"},
    {4, Field::Byte, u"0x%02X\tbNrInPins\r\n"},
};

bool selectorTail(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    const std::uint8_t pins = descriptor.u8(4);
    if (!requireLength(writer, descriptor, 6u + pins)) {
        return false;
    }
    printNumberedList(writer, descriptor, 5, pins, Field::Byte, u"0x%02X\tbaSourceID(%u)\r\n");
    printRow(writer, descriptor, {5u + pins, Field::StringIndex, u"0x%02X\tiSelector"}, strings);
    return true;
}

// UVC 1.5, Table 3-8 (processing unit). bmVideoStandards came with UVC 1.1.
constexpr std::u16string_view kProcessingControlBits[] = {
    u"Brightness",
    u"Contrast",
    u"Hue",
    u"Saturation",
    u"Sharpness",
    u"Gamma",
    u"White Balance Temperature",
    u"White Balance Component",
    u"Backlight Compensation",
    u"Gain",
    u"Power Line Frequency",
    u"Hue, Auto",
    u"White Balance Temperature, Auto",
    u"White Balance Component, Auto",
    u"Digital Multiplier",
    u"Digital Multiplier Limit",
    u"Analog Video Standard",
    u"Analog Video Lock Status",
    u"Contrast, Auto",
};
constexpr std::u16string_view kVideoStandardBits[] = {
    u"None",           u"NTSC - 525/60", u"PAL - 625/50",
    u"SECAM - 625/50", u"NTSC - 625/50", u"PAL - 525/60",
};

// The digital multiplier counts in hundredths.
void printMultiplierWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    appendFormat(writer, u"   (x %u.%02u)", value / 100, value % 100);
}

constexpr Row kProcessingRows[] = {
    {3, Field::Byte, u"0x%02X\tbUnitID\r\n"},
    {4, Field::Byte, u"0x%02X\tbSourceID\r\n"},
    {5, Field::Word, u"0x%04X\twMaxMultiplier", {.custom = printMultiplierWords}},
    {7, Field::Byte, u"0x%02X\tbControlSize\r\n"},
};

bool processingTail(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    const std::size_t size = descriptor.u8(7);
    const bool withStandards = writer.bcdUVC >= kUvc11;
    if (!requireLength(writer, descriptor, 9 + size + (withStandards ? 1 : 0))) {
        return false;
    }
    printBitmapRow(writer, descriptor, 8, size, u"bmControls", kProcessingControlBits);
    printRow(writer, descriptor, {8 + size, Field::StringIndex, u"0x%02X\tiProcessing"}, strings);
    if (withStandards) {
        printRow(writer, descriptor,
                 {9 + size, Field::Byte, u"0x%02X\tbmVideoStandards", {.bits = kVideoStandardBits}},
                 strings);
    }
    return true;
}

// UVC 1.5, Table 3-9 (extension unit): the controls are the vendor's own.
constexpr Row kExtensionRows[] = {
    {3, Field::Byte, u"0x%02X\tbUnitID\r\n"},
    {4, Field::Guid, u"%s\tguidExtensionCode\r\n"},
    {20, Field::Byte, u"0x%02X\tbNumControls\r\n"},
    {21, Field::Byte, u"0x%02X\tbNrInPins\r\n"},
};

bool extensionTail(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    const std::size_t pins = descriptor.u8(21);
    if (!requireLength(writer, descriptor, 24 + pins)) {
        return false;
    }
    printNumberedList(writer, descriptor, 22, pins, Field::Byte, u"0x%02X\tbaSourceID(%u)\r\n");
    const std::size_t size = descriptor.u8(22 + pins);
    markField(writer, descriptor, 22 + pins, 1);
    appendFormat(writer, u"0x%02X\tbControlSize\r\n", static_cast<std::uint32_t>(size));
    if (!requireLength(writer, descriptor, 24 + pins + size)) {
        return false;
    }
    printBitmapRow(writer, descriptor, 23 + pins, size, u"bmControls", {});
    printRow(writer, descriptor, {23 + pins + size, Field::StringIndex, u"0x%02X\tiExtension"},
             strings);
    return true;
}

// UVC 1.5, Table 3-10 (encoding unit).
constexpr std::u16string_view kEncodingControlBits[] = {
    u"Select Layer",
    u"Profile and Toolset",
    u"Video Resolution",
    u"Minimum Frame Interval",
    u"Slice Mode",
    u"Rate Control Mode",
    u"Average Bit Rate",
    u"CPB Size",
    u"Peak Bit Rate",
    u"Quantization Parameter",
    u"Synchronization and Long-Term Reference Frame",
    u"Long-Term Buffer",
    u"Picture Long-Term Reference",
    u"LTR Validation",
    u"Level IDC",
    u"SEI Message",
    u"QP Range",
    u"Priority ID",
    u"Start or Stop Layer/View",
    u"Error Resiliency",
};
constexpr Row kEncodingRows[] = {
    {3, Field::Byte, u"0x%02X\tbUnitID\r\n"},
    {4, Field::Byte, u"0x%02X\tbSourceID\r\n"},
    {5, Field::StringIndex, u"0x%02X\tiEncoding"},
    {6, Field::Byte, u"0x%02X\tbControlSize\r\n"},
};

bool encodingTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t size = descriptor.u8(6);
    if (!requireLength(writer, descriptor, 7 + 2 * size)) {
        return false;
    }
    printBitmapRow(writer, descriptor, 7, size, u"bmControls", kEncodingControlBits);
    printBitmapRow(writer, descriptor, 7 + size, size, u"bmControlsRuntime", kEncodingControlBits);
    return true;
}

// UVC 1.5, Table A-5: the Video Control descriptor subtypes.
constexpr SubtypeLayout kControlLayouts[] = {
    {0x01, u"VC Interface Header Descriptor:\r\n", 12, kHeaderRows, headerTail},
    // The camera terminal's layout follows its terminal type.
    decodedBy(0x02, printInputTerminal),
    {0x03, u"VC Output Terminal Descriptor:\r\n", 9, kOutputTerminalRows},
    {0x04, u"VC Selector Unit Descriptor:\r\n", 6, kSelectorRows, selectorTail},
    {0x05, u"VC Processing Unit Descriptor:\r\n", 9, kProcessingRows, processingTail},
    {0x06, u"VC Extension Unit Descriptor:\r\n", 24, kExtensionRows, extensionTail},
    {0x07, u"VC Encoding Unit Descriptor:\r\n", 13, kEncodingRows, encodingTail, {kUvc15}},
};

// UVC 1.5, Table 3-12 (class-specific VC interrupt endpoint).
constexpr Row kInterruptEndpointRows[] = {
    {3, Field::Word, u"0x%04X\twMaxTransferSize", {.unit = u"   (%u Bytes)"}},
};
constexpr SubtypeLayout kEndpointLayouts[] = {
    {0x03, u"VC Interrupt Endpoint Descriptor:\r\n", 5, kInterruptEndpointRows},
};

}  // namespace

void printVideoControlDescriptor(ReportWriter& writer, ByteView descriptor,
                                 const StringList& strings) {
    if (descriptor.u8(0) >= 5 && descriptor.u8(2) == 0x01) {
        // The release rules every later video descriptor of the report, even
        // when this header turns out too short.
        writer.bcdUVC = descriptor.u16(3);
    }
    printBySubtypeOrUnknown(writer, descriptor, strings, kControlLayouts, Header::ClassSpecific,
                            writer.bcdUVC);
}

void printVideoControlEndpoint(ReportWriter& writer, ByteView descriptor) {
    printBySubtypeOrUnknown(writer, descriptor, {}, kEndpointLayouts, Header::ClassSpecific,
                            writer.bcdUVC);
}

}  // namespace kavrolen
