// SPDX-License-Identifier: Apache-2.0
#include "report/uas_descriptors.h"

#include "report/field_rows.h"

namespace kavrolen {

using namespace rows;

namespace {

// UAS 1.0 §5.3.3.1 (pipe usage descriptor): which of the four pipes the
// endpoint before it is; every other bPipeID is reserved.
void printPipeIdWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    constexpr std::u16string_view kPipes[] = {u"Command pipe", u"Status pipe", u"Data-in pipe",
                                              u"Data-out pipe"};
    appendFormat(writer, u"   (%s)", value >= 1 && value <= 4 ? kPipes[value - 1] : u"Reserved");
}

constexpr Row kPipeUsageRows[] = {
    {2, Field::Byte, u"0x%02X\tbPipeID", {.custom = printPipeIdWords}},
    {3, Field::Byte, u"0x%02X\tbReserved\r\n"},
};

}  // namespace

bool isUasInterface(const ReportWriter& writer) {
    return writer.currentClass == 0x08 && writer.currentSubClass == 0x06 &&
           writer.currentProtocol == 0x62;
}

void printUasPipeUsageDescriptor(ReportWriter& writer, ByteView descriptor) {
    printTableBlock(writer, descriptor, {}, u"Pipe Usage Descriptor:\r\n", Header::Standard, 4,
                    kPipeUsageRows);
}

}  // namespace kavrolen
