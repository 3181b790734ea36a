// SPDX-License-Identifier: Apache-2.0
// The walk over one descriptor buffer and the choice of decoder by type.
#pragma once

#include <cstddef>

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// Where a walk over a buffer stands at one position: a descriptor that can be
// decoded, the end of the buffer, or one of the reasons the walk stops there.
// The report's walk and the string scan share it, so both see the same
// descriptors.
enum class WalkStep {
    Descriptor,       // bLength bytes (at least 1) are present at the position
    End,              // the position has reached the end of the buffer
    TooSmall,         // at most 2 bytes are left
    LengthBeyondEnd,  // bLength is greater than the bytes left
    ZeroLength,       // bLength is 0, which would never move the walk forward
};

WalkStep walkStepAt(ByteView buffer, std::size_t position);

// Walks the first `length` bytes of `held` (never more than it holds),
// decoding each descriptor in turn, and records the whole buffer in
// WholeDumpText when the walk reaches its end without an error.
void walkDescriptors(ReportWriter& writer, ByteView held, std::size_t length,
                     const StringList& strings);

// Walks a whole buffer.
inline void walkDescriptors(ReportWriter& writer, ByteView buffer, const StringList& strings) {
    walkDescriptors(writer, buffer, buffer.size(), strings);
}

// Decodes one descriptor. `descriptor` starts at its bLength byte and runs to
// the end of the walked buffer; bLength bytes of it are present.
// With a model being made, the block is one descriptor of it.
void decodeDescriptor(ReportWriter& writer, ByteView descriptor, const StringList& strings);

// The block alone, which the caller has opened in the model (a descriptor
// decoded inside another one's block).
void decodeDescriptorBlock(ReportWriter& writer, ByteView descriptor, const StringList& strings);

}  // namespace kavrolen
