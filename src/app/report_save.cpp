// SPDX-License-Identifier: Apache-2.0
#include "app/report_save.h"

#include <QFile>
#include <string>

#include "base/output_file.h"
#include "report/text_encoding.h"

namespace kavrolen::app {

QString writeDumpFile(const QString& path, std::u16string_view text) {
    std::string reason;
    if (!writeOutputFile(QFile::encodeName(path).toStdString(), toSavedReportBytes(text), reason)) {
        return QString::fromLocal8Bit(reason);
    }
    return {};
}

}  // namespace kavrolen::app
