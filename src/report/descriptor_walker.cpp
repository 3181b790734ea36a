// SPDX-License-Identifier: Apache-2.0
#include "report/descriptor_walker.h"

#include "report/class_routing.h"
#include "report/standard_descriptors.h"

namespace kavrolen {
namespace {

// After a walk error of the extended report: the bytes from the failing
// descriptor to the end of the buffer, which no block shows.
void printUndecodedRest(ReportWriter& writer, ByteView buffer, std::size_t position) {
    if (!writer.extendedReport) {
        return;
    }
    const ByteView rest = buffer.from(position);
    appendFormat(writer,
                 u"Undecoded rest of the descriptor buffer (%u bytes from offset %u to its "
                 u"end):\r\n",
                 static_cast<std::uint32_t>(rest.size()), static_cast<std::uint32_t>(position));
    // In pieces of whole lines (ten bytes each), which read as one.
    constexpr std::size_t kBytesPerPiece = 4000;
    for (std::size_t from = 0; from < rest.size(); from += kBytesPerPiece) {
        appendHexLines(writer.ReportText, rest.from(from).first(kBytesPerPiece));
        writer.spill();
    }
    writer.ReportText.append(u"\r\n");
}

}  // namespace

WalkStep walkStepAt(ByteView buffer, std::size_t position) {
    if (position >= buffer.size()) {
        return WalkStep::End;
    }
    const std::size_t left = buffer.size() - position;
    if (left <= 2) {
        return WalkStep::TooSmall;
    }
    const std::uint8_t bLength = buffer.u8(position);
    if (bLength > left) {
        return WalkStep::LengthBeyondEnd;
    }
    return bLength == 0 ? WalkStep::ZeroLength : WalkStep::Descriptor;
}

namespace {

// The buffer's part of the model, from the walk's first step to its last.
struct ModelBuffer {
    ReportWriter& writer;
    ModelBuffer(ReportWriter& w, ByteView buffer) : writer(w) {
        if (writer.recorder != nullptr) {
            writer.recorder->beginBuffer(walkedBufferKind(writer), writer.walkedIndex,
                                         buffer.data(), buffer.size());
        }
    }
    ~ModelBuffer() {
        if (writer.recorder != nullptr) {
            writer.recorder->endBuffer();
        }
    }
    ModelBuffer(const ModelBuffer&) = delete;
    ModelBuffer& operator=(const ModelBuffer&) = delete;
    // An error line of the walk, written from `textStart` on, at `at`.
    void walkError(std::size_t textStart, const std::uint8_t* at) {
        if (writer.recorder != nullptr) {
            writer.recorder->walkError(std::u16string_view(writer.ReportText).substr(textStart),
                                       at);
        }
    }
};

}  // namespace

void walkDescriptors(ReportWriter& writer, ByteView held, std::size_t length,
                     const StringList& strings) {
    const ByteView buffer = held.first(length);
    ModelBuffer model(writer, buffer);
    std::size_t position = 0;
    for (;;) {
        // A streamed text is handed over between steps, never within one
        // whose ERROR lines are still to be marked.
        writer.spill();
        const ByteView descriptor = buffer.from(position);
        // Every ERROR line this step writes stands at the descriptor.
        struct MarkStep {
            ReportWriter& writer;
            std::size_t textStart;
            std::size_t position;
            // Marks the lines so far; the lines after them are not marked.
            void now() {
                markErrorLines(writer, textStart, position);
                textStart = std::u16string::npos;
            }
            ~MarkStep() { markErrorLines(writer, textStart, position); }
        } mark{writer, writer.ReportText.size(), position};
        switch (walkStepAt(buffer, position)) {
            case WalkStep::End:
                printWholeDescriptorHex(writer, held, buffer.size());
                return;
            case WalkStep::TooSmall:
                // The only message of the report without a line break of its own.
                appendFormat(writer,
                             u"ERROR: Remaining descriptor data is too small (Less or equal to "
                             u"%u Bytes)",
                             2u);
                model.walkError(mark.textStart, descriptor.data());
                if (writer.extendedReport) {
                    // The message has no line break of its own; the dump needs one.
                    writer.ReportText.append(u"\r\n");
                }
                mark.now();  // the rest may be handed over in pieces
                printUndecodedRest(writer, buffer, position);
                return;
            case WalkStep::LengthBeyondEnd:
                appendFormat(writer,
                             u"ERROR: Specified length (0x%02X) of descriptor (type: 0x%02X) is "
                             u"greater than the remaining descriptor data \r\n",
                             descriptor.u8(0), descriptor.u8(1));
                model.walkError(mark.textStart, descriptor.data());
                mark.now();  // the rest may be handed over in pieces
                printUndecodedRest(writer, buffer, position);
                return;
            case WalkStep::ZeroLength:
                // A zero length would never move the walk forward: the rest of the
                // buffer cannot be split into descriptors.
                appendFormat(writer,
                             u"ERROR: Descriptor length is 0 (type: 0x%02X); the remaining %u "
                             u"bytes of descriptor data are not decoded\r\n",
                             descriptor.u8(1), static_cast<std::uint32_t>(descriptor.size()));
                model.walkError(mark.textStart, descriptor.data());
                mark.now();  // the rest may be handed over in pieces
                printUndecodedRest(writer, buffer, position);
                return;
            case WalkStep::Descriptor:
                decodeDescriptor(writer, descriptor, strings);
                position += descriptor.u8(0);
                break;
        }
    }
}

void decodeDescriptor(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    descriptors::FieldRecorder* const recorder = writer.recorder;
    if (recorder != nullptr) {
        recorder->beginDescriptor(descriptor.data(), writer.textPosition());
    }
    decodeDescriptorBlock(writer, descriptor, strings);
    if (recorder != nullptr) {
        recorder->endDescriptor(writer.ReportText, writer.handedOverUnits, writer.textPosition());
    }
}

void decodeDescriptorBlock(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    try {
        switch (descriptor.u8(1)) {
            case 0x01:
                printDeviceDescriptor(writer, descriptor, strings);
                break;
            case 0x02:
                printConfigurationDescriptor(writer, descriptor, strings);
                break;
            case 0x04:
                printInterfaceDescriptor(writer, descriptor, strings);
                break;
            case 0x05:
                printEndpointDescriptor(writer, descriptor);
                break;
            case 0x06:
                printDeviceQualifierDescriptor(writer, descriptor);
                break;
            case 0x07:
                printOtherSpeedConfigurationDescriptor(writer, descriptor, strings);
                break;
            case 0x0B:
                printInterfaceAssociationDescriptor(writer, descriptor, strings);
                break;
            case 0x30:
                printSuperSpeedEndpointCompanion(writer, descriptor);
                break;
            default:
                decodeClassSpecific(writer, descriptor, strings);
                break;
        }
    } catch (const DescriptorDataEnded& ended) {
        // A field lies beyond the end of the walked buffer: the rows before it
        // stand, the field is not printed, and the block gets the error close.
        if (writer.recorder != nullptr) {
            writer.recorder->problemAt(descriptor.data() + ended.offset());
        }
        printDataEndedClose(writer, descriptor, ended.offset());
    }
}

}  // namespace kavrolen
