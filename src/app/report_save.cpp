// SPDX-License-Identifier: Apache-2.0
#include "app/report_save.h"

#include <QSaveFile>

#include "report/text_encoding.h"

namespace kavrolen::app {

QString writeDumpFile(const QString& path, std::u16string_view text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    const std::string bytes = toSavedReportBytes(text);
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return {};
}

}  // namespace kavrolen::app
