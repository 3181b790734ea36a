// SPDX-License-Identifier: Apache-2.0
#include "descriptors/descriptor_model.h"

namespace kavrolen::descriptors {

// Lookup side of the descriptor model, plus the byte decoding that fills it. Searches are linear
// and return the first match as a pointer into the model's own vectors, so a result dies when that
// vector is changed; no match gives nullptr. Descriptor::value builds on field() and gives nullopt
// both for a missing name and for a wide field, whose number is not held.
const Field* Descriptor::field(std::u16string_view fieldName) const {
    for (const Field& f : fields) {
        if (f.name == fieldName) {
            return &f;
        }
    }
    return nullptr;
}

std::optional<std::uint64_t> Descriptor::value(std::u16string_view fieldName) const {
    const Field* f = field(fieldName);
    if (f == nullptr || f->wide) {
        return std::nullopt;
    }
    return f->value;
}

const Buffer* DeviceModel::buffer(BufferKind kind, std::size_t index) const {
    for (const Buffer& b : buffers) {
        if (b.kind == kind && b.index == index) {
            return &b;
        }
    }
    return nullptr;
}

std::string_view bufferKindName(BufferKind kind) {
    switch (kind) {
        case BufferKind::Device:
            return "device";
        case BufferKind::Qualifier:
            return "qualifier";
        case BufferKind::Configuration:
            return "configuration";
        case BufferKind::OtherSpeedConfiguration:
            return "other-speed configuration";
        case BufferKind::Bos:
            return "bos";
        case BufferKind::Hub:
            return "hub";
        case BufferKind::HidReport:
            return "hid-report";
        case BufferKind::File:
            return "file";
    }
    return "device";
}

// Offset is tested before it is subtracted, so the range check can't wrap. Bytes are taken from
// the last down: 34 12 gives 0x12, then 0x1234. Zero length and a bad range both give 0.
std::uint64_t littleEndianValue(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                std::size_t length) {
    if (length > 8 || offset > bytes.size() || length > bytes.size() - offset) {
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

}  // namespace kavrolen::descriptors
