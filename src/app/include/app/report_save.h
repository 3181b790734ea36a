// SPDX-License-Identifier: Apache-2.0
// Writing the shown report to a file.
#pragma once

#include <QString>
#include <string_view>

namespace kavrolen::app {

// Writes `text` to `path` in the saved report format (toSavedReportBytes: no
// byte order mark, CR LF line ends, units above 0xFF left out), as
// writeOutputFile writes (base/output_file.h): a regular file is written
// beside the target and put in its place only when every byte was written, so
// a failure leaves an existing file as it was and no partial file behind; a
// link is written through, a device or FIFO in place. Returns an empty text on
// success, else the reason ("No space left on device").
QString writeDumpFile(const QString& path, std::u16string_view text);

}  // namespace kavrolen::app
