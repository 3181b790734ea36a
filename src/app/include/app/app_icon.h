// SPDX-License-Identifier: Apache-2.0
// The program's icon, painted at the sizes a window needs. From 24 pixels up
// it is the picture of data/kavrolen.svg (the icon that is installed for the
// desktop); smaller, the simplified form of data/kavrolen-16.svg.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace kavrolen::app {

// The sizes the icon comes in.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The smallest size that shows the full picture.
inline constexpr int kFullIconSize = 24;

QPixmap appIconPixmap(int size);
QIcon appIcon();

}  // namespace kavrolen::app
