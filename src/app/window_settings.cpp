// SPDX-License-Identifier: Apache-2.0
#include "app/window_settings.h"

#include <QSettings>

namespace kavrolen::app::settings {
bool readFlag(const char* key, bool fallback) {
    return QSettings(QStringLiteral("Kavrolen"), QStringLiteral("kavrolen"))
        .value(QString::fromUtf8(key), fallback)
        .toBool();
}

void writeFlag(const char* key, bool value) {
    QSettings(QStringLiteral("Kavrolen"), QStringLiteral("kavrolen"))
        .setValue(QString::fromUtf8(key), value);
}

}  // namespace kavrolen::app::settings
