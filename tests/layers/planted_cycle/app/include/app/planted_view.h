// SPDX-License-Identifier: Apache-2.0
// The view of the planted include cycle (see planted_frame.h).
#pragma once

namespace planted {
class View {};
}  // namespace planted
