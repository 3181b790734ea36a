// SPDX-License-Identifier: Apache-2.0
#include "app/report_save.h"

#include <QFile>
#include <cstring>

#include "base/output_file.h"
#include "report/text_encoding.h"

namespace kavrolen::app {

QString writeDumpFile(const QString& path, std::u16string_view text) {
    if (const int error =
            writeOutputFile(QFile::encodeName(path).toStdString(), toSavedReportBytes(text))) {
        return QString::fromLocal8Bit(std::strerror(error));
    }
    return {};
}

}  // namespace kavrolen::app
