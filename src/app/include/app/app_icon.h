// SPDX-License-Identifier: Apache-2.0
// The program's icon, painted at the sizes a window needs. It is the picture
// of data/kavrolen.svg (the icon that is installed for the desktop).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace kavrolen::app {

QPixmap appIconPixmap(int size);
QIcon appIcon();

}  // namespace kavrolen::app
