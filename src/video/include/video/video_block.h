// SPDX-License-Identifier: Apache-2.0
// Pieces that the video blocks share: the names of terminal types and pixel
// formats, the words of frame intervals and the dispatch of a table of
// layouts by subtype. Used only inside src/video/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "report/field_rows.h"

namespace kavrolen::video {

using namespace rows;

inline constexpr std::uint16_t kUvc10 = 0x0100;
inline constexpr std::uint16_t kUvc11 = 0x0110;
inline constexpr std::uint16_t kUvc15 = 0x0150;

// "   (name)" of a video terminal type (UVC 1.5, Appendix B).
void printTerminalTypeWords(ReportWriter& writer, ByteView field, std::uint32_t value);

// "   (name)" of a pixel format GUID: the FourCC of the GUIDs built on the
// common media subtype base, with a description for the common ones.
void printFormatGuidWords(ReportWriter& writer, ByteView field, std::uint32_t value);

// "   (333333 x 100 ns = 30.00 fps)": a frame interval in 100 ns units.
void printFrameIntervalWords(ReportWriter& writer, ByteView field, std::uint32_t value);

// The remaining fields of a block whose layout is irregular (lists placed by
// counts). Returns false when it closed the block itself after an error.
using Tail = bool (*)(ReportWriter& writer, ByteView descriptor, const StringList& strings);

struct Layout {
    std::uint8_t subtype;
    std::u16string_view title;
    std::uint8_t minLength;
    std::span<const Row> rows;
    Tail tail = nullptr;
    // The lowest release with this descriptor (0: every release).
    std::uint16_t sinceRelease = 0;
};

// Prints the descriptor by the layout of its subtype, or as an unknown
// descriptor when no layout of the release in force has it. A descriptor too
// short to hold a subtype gets the invalid-length line and its bytes.
void printByLayout(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                   std::span<const Layout> layouts);

}  // namespace kavrolen::video
