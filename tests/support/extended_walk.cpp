// SPDX-License-Identifier: Apache-2.0
#include "extended_walk.h"

#include <cstdio>

#include "descriptors/byte_view.h"
#include "report/descriptor_walker.h"
#include "report/report_writer.h"
#include "test_support.h"

namespace kavrolen::test {
namespace {

std::string hex2(unsigned value) {
    char piece[8];
    std::snprintf(piece, sizeof piece, "0x%02X", value);
    return piece;
}

}  // namespace

std::string walkExtended(std::string_view hex, ClassInForce state, const StringList& strings,
                         bool extended) {
    ReportWriter writer;
    writer.extendedReport = extended;
    writer.currentClass = state.classCode;
    writer.currentSubClass = state.subClass;
    writer.currentProtocol = state.protocol;
    const auto bytes = hexBytes(hex);
    walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), bytes.size(), strings);
    return u8(writer.ReportText);
}

std::string lines(std::string_view lf) {
    return u8(crlf(lf));
}

std::string hexDumpOf(std::string_view hex) {
    const auto bytes = hexBytes(hex);
    std::string out = "Hex dump: \n";
    const std::size_t count = bytes.empty() ? 0 : bytes[0];
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
        out += hex2(bytes[i]) + " ";
        if ((i + 1) % 10 == 0) {
            out += "\n";
        }
    }
    if (count % 10 != 0) {
        out += "\n";
    }
    return out;
}

std::string blockOf(std::string_view title, std::string_view rows, std::string_view hex) {
    return std::string(title) + "\n------------------------------\n\nValue\tValuename\n" +
           std::string(rows) + hexDumpOf(hex) + "\n";
}

std::string shortBlockOf(std::string_view title, std::string_view hex) {
    const auto bytes = hexBytes(hex);
    return std::string(title) + "\n------------------------------\n\n" +
           "ERROR: Invalid descriptor length " + hex2(bytes.at(0)) + "\n" + hexDumpOf(hex) + "\n";
}

}  // namespace kavrolen::test
