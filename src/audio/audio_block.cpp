// SPDX-License-Identifier: Apache-2.0
#include "audio/audio_block.h"

namespace kavrolen::audio {

AudioLayout audioLayout(const ReportWriter& writer) {
    switch (writer.bcdADC) {
        case kAudio10:
            return AudioLayout::Audio10;
        case kAudio20:
            return AudioLayout::Audio20;
        default:
            return AudioLayout::Unsupported;
    }
}

void printValueHeader(ReportWriter& writer, ByteView descriptor) {
    writer.ReportText.append(u"Value\tValuename\r\n");
    printClassSpecificHeader(writer, descriptor);
}

void printLengthFailureLine(ReportWriter& writer, ByteView descriptor, LengthWording wording) {
    std::u16string_view line;
    switch (wording) {
        case LengthWording::ErrorLength:
            line = u"ERROR: Invalid descriptor length 0x%02X\r\n";
            break;
        case LengthWording::ErrorSize:
            line = u"ERROR: Invalid descriptor size 0x%02X\r\n";
            break;
        case LengthWording::Size:
            line = u"Invalid descriptor size 0x%02X\r\n";
            break;
    }
    appendFormat(writer, line, descriptor.u8(0));
}

void printLengthFailure(ReportWriter& writer, ByteView descriptor, LengthWording wording) {
    printLengthFailureLine(writer, descriptor, wording);
    printErrorClose(writer, descriptor);
}

void printBitResolution(ReportWriter& writer, ByteView descriptor, std::size_t offset) {
    const std::uint32_t bits = descriptor.u8(offset);
    markField(writer, descriptor, offset, 1);
    appendFormat(writer, u"0x%02X\tbBitResolution   (%u Bits/sample)\r\n", bits, bits);
}

void printTooShortForDispatch(ReportWriter& writer, ByteView descriptor) {
    printLengthFailureLine(writer, descriptor, LengthWording::ErrorLength);
    printUnknownDescriptor(writer, descriptor);
    writer.ReportText.append(u"\r\n");
}

void printAudioBySubtype(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                         std::span<const rows::SubtypeLayout> layouts, std::size_t shortest,
                         std::uint16_t release) {
    if (descriptor.u8(0) < shortest) {
        printTooShortForDispatch(writer, descriptor);
        return;
    }
    if (!rows::printBySubtype(writer, descriptor, strings, layouts, rows::Header::ClassSpecific,
                              release)) {
        printUnknownDescriptor(writer, descriptor);
    }
}

}  // namespace kavrolen::audio
