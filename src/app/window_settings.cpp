// SPDX-License-Identifier: Apache-2.0
#include "app/window_settings.h"

#include <QSettings>

namespace kavrolen::app::settings {
namespace {

QSettings userSettings() {
    return QSettings(QStringLiteral("Kavrolen"), QStringLiteral("kavrolen"));
}

}  // namespace

bool readFlag(const char* key, bool fallback) {
    return userSettings().value(QString::fromUtf8(key), fallback).toBool();
}

void writeFlag(const char* key, bool value) {
    userSettings().setValue(QString::fromUtf8(key), value);
}

std::optional<int> readNumber(const char* key) {
    bool isNumber = false;
    const int value = userSettings().value(QString::fromUtf8(key)).toInt(&isNumber);
    if (!isNumber || value <= 0) {
        return std::nullopt;
    }
    return value;
}

void writeNumber(const char* key, int value) {
    userSettings().setValue(QString::fromUtf8(key), value);
}

}  // namespace kavrolen::app::settings
