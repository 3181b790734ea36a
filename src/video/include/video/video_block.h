// SPDX-License-Identifier: Apache-2.0
// Pieces that the video blocks share: the names of terminal types and pixel
// formats and the words of frame intervals. Used only inside src/video/.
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

}  // namespace kavrolen::video
