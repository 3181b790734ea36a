// SPDX-License-Identifier: Apache-2.0
// The choices of the View menu that the window keeps between runs (in the
// user's Qt settings of "Kavrolen"/"kavrolen").
#pragma once

#include <QString>

namespace kavrolen::app::settings {

inline constexpr char kDeviceTree[] = "view/deviceTree";
inline constexpr char kRefreshAutomatically[] = "view/refreshAutomatically";
inline constexpr char kExtendedReport[] = "view/extendedReport";

bool readFlag(const char* key, bool fallback);
void writeFlag(const char* key, bool value);

}  // namespace kavrolen::app::settings
