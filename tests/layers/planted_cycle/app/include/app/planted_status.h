// SPDX-License-Identifier: Apache-2.0
// The status line of the planted include cycle, a header alone, which closes
// the loop back to the frame (see planted_frame.h).
#pragma once

#include "app/planted_frame.h"

namespace planted {
class Status {};
}  // namespace planted
