// SPDX-License-Identifier: Apache-2.0
// What fills the descriptor model during the report's walk. The decoders say,
// before each row they show, which bytes its field is (mark); when a block
// ends, the recorder reads the block's rows and makes a field of each marked
// one: its name and meaning words as the row shows them, its value from the
// marked bytes. The text is read here only for the names and words the rows
// already show, so that each layout stays written once, in its decoder.
//
// Positions in the text are the walk's own count of UTF-16 units: those handed
// over to a sink included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "descriptors/descriptor_model.h"

namespace kavrolen::descriptors {

class FieldRecorder {
public:
    explicit FieldRecorder(DeviceModel& model) : model_(model) {}
    FieldRecorder(const FieldRecorder&) = delete;
    FieldRecorder& operator=(const FieldRecorder&) = delete;

    // A buffer begins: its bytes are copied into the model, and every marked
    // address inside [data, data + size) counts from data until endBuffer.
    // Buffers nest (a HID report descriptor inside the HID descriptor's block).
    void beginBuffer(BufferKind kind, std::size_t index, const std::uint8_t* data,
                     std::size_t size);
    void endBuffer();

    // A descriptor at `data` of the current buffer begins; its block starts at `textPos`.
    void beginDescriptor(const std::uint8_t* data, std::size_t textPos);
    // The bytes the row that starts at `textPos` shows. Marks at one position
    // join; a mark whose row never comes (its bytes were missing) is dropped.
    // A derived mark: the row shows a number computed from the bytes (a
    // masked part, a count of units), not their plain value.
    void mark(const std::uint8_t* data, std::size_t length, std::size_t textPos,
              bool derived = false) {
        if (!openDescriptors_.empty()) {
            marks_.push_back({data, length, textPos, derived, false});
        }
    }
    // The field marked last is a string index (its row shows the string's text).
    void markStringIndex() {
        if (!openDescriptors_.empty() && marks_.size() > openDescriptors_.back().firstMark) {
            marks_.back().stringIndex = true;
        }
    }
    // The descriptor's data ended at `data`: its ERROR lines stand there.
    void problemAt(const std::uint8_t* data);
    // The descriptor is one that no decoder takes.
    void markUnknown();
    // The block ends at `textPos`. `text` holds the walk's text from position
    // `textOrigin` on.
    void endDescriptor(std::u16string_view text, std::size_t textOrigin, std::size_t textPos);

    // An error of the walk itself at `data` of the current buffer.
    void walkError(std::u16string_view message, const std::uint8_t* data);

    bool inBuffer() const { return !openBuffers_.empty(); }
    // Makes only the fields `keep` wants (and every block's name), for a
    // reader that needs a few, at a fraction of the cost: keep(block, u"")
    // asks whether any field of the block is wanted, keep(block, field)
    // whether that one is.
    using FieldFilter = bool (*)(std::u16string_view block, std::u16string_view field);
    void keepOnly(FieldFilter keep) { keep_ = keep; }
    DeviceModel& model() { return model_; }

private:
    struct Mark {
        const std::uint8_t* data;
        std::size_t length;
        std::size_t textPos;
        bool derived;
        bool stringIndex;
    };
    struct OpenBuffer {
        std::size_t index;
        const std::uint8_t* data;
        std::size_t size;
    };
    struct OpenDescriptor {
        std::size_t buffer;
        std::size_t descriptor;
        std::size_t firstMark;
        std::optional<std::size_t> problemOffset;
        bool unknown = false;
        // The text of blocks that nest inside this one, which are not its.
        std::vector<std::pair<std::size_t, std::size_t>> nested;
    };

    // The offset of `data` in the buffer, when it lies there.
    std::optional<std::size_t> offsetOf(const OpenBuffer& buffer, const std::uint8_t* data) const;

    DeviceModel& model_;
    FieldFilter keep_ = nullptr;
    std::vector<OpenBuffer> openBuffers_;
    std::vector<OpenDescriptor> openDescriptors_;
    std::vector<Mark> marks_;
};

}  // namespace kavrolen::descriptors
