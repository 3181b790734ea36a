// SPDX-License-Identifier: Apache-2.0
// The writer that every line of a device report goes through: the two report
// texts, the decoding state that one descriptor leaves for the next, and the
// shared printers of the descriptor blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "descriptors/byte_view.h"
#include "descriptors/field_recorder.h"
#include "report/device_snapshot.h"
#include "report/report_errors.h"
#include "report/report_format.h"

namespace kavrolen {

// Where a streamed report's text goes, piece by piece, in the order it reads.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void write(std::u16string_view text) = 0;
};

class ReportWriter {
public:
    ReportWriter() { reset(); }
    ~ReportWriter() { reset(); }
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // Empties both texts and the kept dumps, enables hex dumps and clears the
    // class state; deviceBcdUSB, extendedReport, sink and recordErrors keep
    // their values.
    void reset();

    // With a sink the text is streamed, so that a large input is never held
    // as text: the walk hands ReportText to the sink whenever it has grown
    // past kSpillUnits, and the whole-buffer dumps, which follow all of the
    // report text, are kept as views of the walked bytes and written by
    // finishStream (the bytes must live until then). Without one (the
    // window, the device report) both texts are kept whole.
    ReportSink* sink = nullptr;
    static constexpr std::size_t kSpillUnits = 32768;

    // Hands ReportText to the sink and empties it once it passes kSpillUnits.
    void spill() {
        if (sink != nullptr && ReportText.size() >= kSpillUnits) {
            handOver();
        }
    }

    // Writes the rest of ReportText and then every kept whole-buffer dump to
    // the sink, and empties both. Nothing without a sink.
    void finishStream();

    // The whole-buffer dumps a streamed walk keeps for finishStream: the
    // name in the title and the bytes shown.
    struct WholeDump {
        const char16_t* name;
        ByteView bytes;
    };
    std::vector<WholeDump> keptWholeDumps;
    std::u16string ReportText;
    std::u16string WholeDumpText;
    bool hexDumpsEnabled = true;
    std::uint16_t deviceBcdUSB = 0;
    std::uint8_t currentClass = 0;
    std::uint8_t currentSubClass = 0;
    std::uint8_t currentProtocol = 0;
    std::uint16_t bcdADC = 0;
    std::uint8_t lastEndpointAttributes = 0;
    // Video class release (bcdUVC) of the last Video Control header decoded;
    // read and written only by the extended report's video decoders.
    std::uint16_t bcdUVC = 0;
    // bInterfaceNumber of the last interface descriptor decoded: the extended
    // report shows the HID report descriptor of that interface after its HID
    // descriptor.
    std::uint8_t currentInterfaceNumber = 0;
    // The HID report descriptors of the reported device, read by the
    // extended report's collection; set by the report assembly, null when
    // there are none to show (a decoded file, the default report).
    const std::vector<HidReportDescriptorEntry>* hidReportDescriptors = nullptr;
    // The hardware database's names of the reported device's vendor and
    // product, which the extended report's device descriptor block shows
    // beside idVendor and idProduct; set by the report assembly.
    std::u16string deviceVendorName;
    std::u16string deviceProductName;
    // The extended report: the default report's every byte, with the blocks
    // that go beyond it added (class decoders, BOS, hub and HID report
    // descriptors, every string). Off by default; the front ends set it.
    bool extendedReport = false;
    // The buffer the report is walking, set by the report assembly, and the
    // ERROR lines met so far with where they stand (emptied by reset).
    ReportBuffer walkedBuffer = ReportBuffer::Device;
    std::size_t walkedIndex = 0;
    std::vector<ReportError> errors;
    // Whether the ERROR lines are recorded in `errors`; a front end that
    // reads none of them (decode) turns it off, so that a long streamed walk
    // over bad bytes holds no list of them.
    bool recordErrors = true;
    // When set, the walk fills a descriptor model beside the text: every
    // block a descriptor, every marked row a field (see markField).
    descriptors::FieldRecorder* recorder = nullptr;
    // The walk is over a file's bytes (decode), not one of a device's buffers.
    bool walkingFile = false;
    // UTF-16 units handed to the sink so far, and the position in the whole
    // walked text that the next unit of ReportText takes.
    std::size_t handedOverUnits = 0;
    std::size_t textPosition() const { return handedOverUnits + ReportText.size(); }

private:
    void handOver();
};

// Records the ERROR lines that ReportText holds from `textStart` on as errors
// of the walked buffer, at the descriptor `offset`.
void markErrorLines(ReportWriter& writer, std::size_t textStart, std::optional<std::size_t> offset);

// Marks `length` bytes at `offset` of `view` as the field that the next row
// of the report shows. Every decoder marks each field it shows this way, just
// before the row; nothing happens unless a model is being made.
inline void markField(ReportWriter& writer, ByteView view, std::size_t offset, std::size_t length) {
    if (writer.recorder != nullptr && offset <= view.size()) {
        writer.recorder->mark(view.data() + offset, length, writer.textPosition());
    }
}

// The same for a row whose shown number is computed from the bytes (a part
// of them, a count of units) rather than their plain value.
inline void markDerivedField(ReportWriter& writer, ByteView view, std::size_t offset,
                             std::size_t length) {
    if (writer.recorder != nullptr && offset <= view.size()) {
        writer.recorder->mark(view.data() + offset, length, writer.textPosition(), true);
    }
}

// The model's kind of the buffer the writer is walking.
descriptors::BufferKind walkedBufferKind(const ReportWriter& writer);

// Formats one piece into ReportText. A piece of any length is appended whole.
template <class... Args>
void appendFormat(ReportWriter& writer, std::u16string_view format, const Args&... args) {
    appendFormatted(writer.ReportText, format, {FormatArg(args)...});
}

// Formats one piece into WholeDumpText.
template <class... Args>
void appendDumpFormat(ReportWriter& writer, std::u16string_view format, const Args&... args) {
    appendFormatted(writer.WholeDumpText, format, {FormatArg(args)...});
}

// The rule under every block title: 30 hyphens, a line break and an empty line.
inline constexpr std::u16string_view kRule = u"------------------------------\r\n\r\n";

// "Hex dump: " and the descriptor's bLength bytes, ten to a line.
void printHexDump(ReportWriter& writer, ByteView descriptor);

// "0xNN " for every byte of `bytes`, ten to a line, as the hex dump prints
// them; nothing for an empty view.
void appendHexLines(std::u16string& out, ByteView bytes);

// The dump of one whole walked buffer (the first `length` bytes of `held`) into
// WholeDumpText, or kept for finishStream when the writer has a sink. The title is chosen by the
// type byte of the first descriptor held, which exists even when the walked range is empty (a
// device descriptor whose bLength is 0); an empty buffer holds none and reads "unknown".
void printWholeDescriptorHex(ReportWriter& writer, ByteView held, std::size_t length);

// The block of a descriptor that no decoder takes.
void printUnknownDescriptor(ReportWriter& writer, ByteView descriptor);

// The bLength and bDescriptorType rows.
void printStandardHeaderRows(ReportWriter& writer, ByteView descriptor);

// The bLength, bDescriptorType and bDescriptorSubtype rows.
void printClassSpecificHeader(ReportWriter& writer, ByteView descriptor);

// "   (text)" for each English (0x0409) string with the given index.
void printStringAnnotation(ReportWriter& writer, const StringList& strings, std::uint8_t index);

// A block's title line (which carries its own line break) and the rule.
void printBlockTitle(ReportWriter& writer, std::u16string_view title);

// A row whose value is a string index: `format` with the index, the
// English text of the string if there is one, and the line break.
void printStringIndexRow(ReportWriter& writer, const StringList& strings,
                         std::u16string_view format, std::uint8_t index);
// The same row of the index at `offset` of `descriptor`, marked as its field.
void printStringIndexRow(ReportWriter& writer, const StringList& strings,
                         std::u16string_view format, ByteView descriptor, std::size_t offset);

// The opening of a standard descriptor's block: the title and the rule; then,
// when bLength is `expectedLength`, the header and the bLength and
// bDescriptorType rows, and true. Otherwise the invalid-length close, and false.
bool printStandardBlockOpening(ReportWriter& writer, ByteView descriptor, std::u16string_view title,
                               std::uint8_t expectedLength);

// The error close of a block: the hex dump whatever hexDumpsEnabled says, then
// an empty line.
void printErrorClose(ReportWriter& writer, ByteView descriptor);

// The close of a block whose field at `offset` lies beyond the descriptor's
// bytes: the rows before it stand, the ERROR line names the offset, then the
// error close.
void printDataEndedClose(ReportWriter& writer, ByteView descriptor, std::size_t offset);

// The normal close of a block: the hex dump while enabled, then an empty line.
void printNormalClose(ReportWriter& writer, ByteView descriptor);

// "ERROR: Invalid descriptor length 0x%02X\r\n" with bLength, then the error close.
void printInvalidLength(ReportWriter& writer, ByteView descriptor);

}  // namespace kavrolen
