// SPDX-License-Identifier: Apache-2.0
// A frame of a planted include cycle: the frame's source includes the view,
// the view's source the status line, and the status line the frame. The
// cycle check must name the loop and fail.
#pragma once

namespace planted {
class Frame {};
}  // namespace planted
