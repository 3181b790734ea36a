// SPDX-License-Identifier: Apache-2.0
// The choices of the View menu, and the width the user gave the device tree,
// that the window keeps between runs (in the user's Qt settings of
// "Kavrolen"/"kavrolen").
#pragma once

#include <QString>
#include <optional>

namespace kavrolen::app::settings {

inline constexpr char kDeviceTree[] = "view/deviceTree";
inline constexpr char kRefreshAutomatically[] = "view/refreshAutomatically";
inline constexpr char kExtendedReport[] = "view/extendedReport";
// In pixels; unset until the user drags the dock's edge.
inline constexpr char kDeviceTreeWidth[] = "view/deviceTreeWidth";

bool readFlag(const char* key, bool fallback);
void writeFlag(const char* key, bool value);
// A positive number; nothing when it is unset or not one.
std::optional<int> readNumber(const char* key);
void writeNumber(const char* key, int value);

}  // namespace kavrolen::app::settings
