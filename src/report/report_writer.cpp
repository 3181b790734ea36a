// SPDX-License-Identifier: Apache-2.0
#include "report/report_writer.h"

#include <algorithm>

namespace kavrolen {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// "0x" and two upper-case hexadecimal digits.
inline void appendHexByte(std::u16string& out, std::uint8_t value) {
    const char16_t piece[4] = {u'0', u'x', kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
    out.append(piece, 4);
}

// A whole-buffer dump holds this many bytes of its buffer at most in one piece
// of a streamed text (about 25,000 units).
constexpr std::size_t kDumpBytesPerPiece = 4000;

// The title of a whole-buffer dump.
void appendWholeDumpTitle(std::u16string& out, const char16_t* name) {
    appendFormatted(out, u"Whole %s Descriptor as hex dump: \r\n", {FormatArg(name)});
}

// Bytes [from, to) of the whole-buffer dump of `bytes`: "0xNN", a comma
// between two bytes, ten to a line. The piece that reaches the end closes the
// dump with its line breaks, so pieces in turn read as the dump in one.
void appendWholeDumpBytes(std::u16string& out, ByteView bytes, std::size_t from, std::size_t to) {
    const std::size_t count = bytes.size();
    const std::uint8_t* data = bytes.data();
    for (std::size_t i = from; i < to; ++i) {
        appendHexByte(out, data[i]);
        if (i + 1 != count) {
            out.append(u", ");
        }
        if ((i + 1) % 10 == 0) {
            out.append(u"\r\n");
        }
    }
    if (to == count) {
        if (count % 10 != 0) {
            out.append(u"\r\n");
        }
        out.append(u"\r\n");
    }
}

}  // namespace

void ReportWriter::handOver() {
    sink->write(ReportText);
    handedOverUnits += ReportText.size();
    ReportText.clear();
}

void ReportWriter::finishStream() {
    if (sink == nullptr) {
        return;
    }
    for (const WholeDump& dump : keptWholeDumps) {
        appendWholeDumpTitle(ReportText, dump.name);
        std::size_t from = 0;
        do {
            const std::size_t to = std::min(from + kDumpBytesPerPiece, dump.bytes.size());
            appendWholeDumpBytes(ReportText, dump.bytes, from, to);
            spill();
            from = to;
        } while (from < dump.bytes.size());
    }
    keptWholeDumps.clear();
    if (!ReportText.empty()) {
        handOver();
    }
}

void ReportWriter::reset() {
    ReportText.clear();
    WholeDumpText.clear();
    keptWholeDumps.clear();
    hexDumpsEnabled = true;
    currentClass = 0;
    currentSubClass = 0;
    currentProtocol = 0;
    bcdADC = 0;
    lastEndpointAttributes = 0;
    bcdUVC = 0;
    currentInterfaceNumber = 0;
    hidReportDescriptors = nullptr;
    deviceVendorName.clear();
    deviceProductName.clear();
    walkedBuffer = ReportBuffer::Device;
    walkedIndex = 0;
    errors.clear();
    handedOverUnits = 0;
}

descriptors::BufferKind walkedBufferKind(const ReportWriter& writer) {
    using descriptors::BufferKind;
    if (writer.walkingFile) {
        return BufferKind::File;
    }
    switch (writer.walkedBuffer) {
        case ReportBuffer::Device:
            return BufferKind::Device;
        case ReportBuffer::Qualifier:
            return BufferKind::Qualifier;
        case ReportBuffer::Configuration:
            return BufferKind::Configuration;
        case ReportBuffer::OtherSpeedConfiguration:
            return BufferKind::OtherSpeedConfiguration;
        case ReportBuffer::Bos:
            return BufferKind::Bos;
        case ReportBuffer::Hub:
        case ReportBuffer::Strings:
            break;
    }
    return BufferKind::Hub;
}

void markErrorLines(ReportWriter& writer, std::size_t textStart,
                    std::optional<std::size_t> offset) {
    if (!writer.recordErrors) {
        return;
    }
    const std::u16string_view text = std::u16string_view(writer.ReportText)
                                         .substr(std::min(textStart, writer.ReportText.size()));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        std::u16string_view line = text.substr(start, end - start);
        if (isReportErrorLine(line)) {
            line.remove_prefix(std::min(line.find_first_not_of(u" \t"), line.size()));
            writer.errors.push_back(
                {writer.walkedBuffer, writer.walkedIndex, offset, std::u16string(line)});
        }
        start = end + 2;
    }
}

void printHexDump(ReportWriter& writer, ByteView descriptor) {
    std::u16string& out = writer.ReportText;
    out.append(u"Hex dump: \r\n");
    if (descriptor.empty()) {
        return;
    }
    // bLength bytes, but never more than the view holds.
    appendHexLines(out, descriptor.first(descriptor.data()[0]));
}

void appendHexLines(std::u16string& out, ByteView bytes) {
    const std::size_t count = bytes.size();
    for (std::size_t i = 0; i < count; ++i) {
        appendHexByte(out, bytes.data()[i]);
        out.push_back(u' ');
        if ((i + 1) % 10 == 0) {
            out.append(u"\r\n");
        }
    }
    if (count % 10 != 0) {
        out.append(u"\r\n");
    }
}

void printWholeDescriptorHex(ReportWriter& writer, ByteView held, std::size_t length) {
    const char16_t* name = u"unknown";
    if (held.size() >= 2) {
        switch (held.data()[1]) {
            case 0x01:
                name = u"Device";
                break;
            case 0x02:
                name = u"Configuration";
                break;
            case 0x03:
                name = u"String";
                break;
            case 0x04:
                name = u"Interface";
                break;
            case 0x06:
                name = u"Device Qualifier";
                break;
            case 0x07:
                name = u"Other Speed Configuration";
                break;
            case 0x0B:
                name = u"Interface Association";
                break;
            case 0x0F:
                // Only the extended report walks a BOS set; the default
                // report's titles stay as they were.
                if (writer.extendedReport) {
                    name = u"BOS";
                }
                break;
            default:
                break;
        }
    }
    const ByteView bytes = held.first(length);
    if (writer.sink != nullptr) {
        writer.keptWholeDumps.push_back({name, bytes});
        return;
    }
    appendWholeDumpTitle(writer.WholeDumpText, name);
    appendWholeDumpBytes(writer.WholeDumpText, bytes, 0, bytes.size());
}

void printUnknownDescriptor(ReportWriter& writer, ByteView descriptor) {
    if (writer.recorder != nullptr) {
        writer.recorder->markUnknown();
    }
    printBlockTitle(writer, u"Unknown Descriptor: \r\n");
    writer.ReportText.append(u"Value\tValuename\r\n");
    printStandardHeaderRows(writer, descriptor);
    printErrorClose(writer, descriptor);
}

void printStandardHeaderRows(ReportWriter& writer, ByteView descriptor) {
    markField(writer, descriptor, 0, 1);
    appendFormat(writer, u"0x%02X\tbLength\r\n", descriptor.u8(0));
    markField(writer, descriptor, 1, 1);
    appendFormat(writer, u"0x%02X\tbDescriptorType\r\n", descriptor.u8(1));
}

void printClassSpecificHeader(ReportWriter& writer, ByteView descriptor) {
    printStandardHeaderRows(writer, descriptor);
    markField(writer, descriptor, 2, 1);
    appendFormat(writer, u"0x%02X\tbDescriptorSubtype\r\n", descriptor.u8(2));
}

void printStringAnnotation(ReportWriter& writer, const StringList& strings, std::uint8_t index) {
    if (writer.recorder != nullptr) {
        writer.recorder->markStringIndex();
    }
    if (index == 0) {
        return;
    }
    for (const StringDescriptorEntry& entry : strings) {
        if (entry.index == index && entry.languageId == kEnglishLanguageId) {
            // An entry without text (a failed request) prints as an empty text.
            appendFormat(writer, u"   (%s)",
                         entry.text ? std::u16string_view(*entry.text) : std::u16string_view());
        }
    }
}

void printBlockTitle(ReportWriter& writer, std::u16string_view title) {
    writer.ReportText.append(title);
    writer.ReportText.append(kRule);
}

void printStringIndexRow(ReportWriter& writer, const StringList& strings,
                         std::u16string_view format, ByteView descriptor, std::size_t offset) {
    markField(writer, descriptor, offset, 1);
    printStringIndexRow(writer, strings, format, descriptor.u8(offset));
}

void printStringIndexRow(ReportWriter& writer, const StringList& strings,
                         std::u16string_view format, std::uint8_t index) {
    appendFormat(writer, format, index);
    printStringAnnotation(writer, strings, index);
    writer.ReportText.append(u"\r\n");
}

bool printStandardBlockOpening(ReportWriter& writer, ByteView descriptor, std::u16string_view title,
                               std::uint8_t expectedLength) {
    printBlockTitle(writer, title);
    if (descriptor.u8(0) != expectedLength) {
        printInvalidLength(writer, descriptor);
        return false;
    }
    writer.ReportText.append(u"Value\tValuename\r\n");
    printStandardHeaderRows(writer, descriptor);
    return true;
}

void printErrorClose(ReportWriter& writer, ByteView descriptor) {
    printHexDump(writer, descriptor);
    writer.ReportText.append(u"\r\n");
}

void printDataEndedClose(ReportWriter& writer, ByteView descriptor, std::size_t offset) {
    appendFormat(writer, u"ERROR: Descriptor data ended before offset %u of the descriptor\r\n",
                 static_cast<std::uint32_t>(offset));
    printErrorClose(writer, descriptor);
}

void printNormalClose(ReportWriter& writer, ByteView descriptor) {
    if (writer.hexDumpsEnabled) {
        printHexDump(writer, descriptor);
    }
    writer.ReportText.append(u"\r\n");
}

void printInvalidLength(ReportWriter& writer, ByteView descriptor) {
    appendFormat(writer, u"ERROR: Invalid descriptor length 0x%02X\r\n", descriptor.u8(0));
    printErrorClose(writer, descriptor);
}

}  // namespace kavrolen
