// SPDX-License-Identifier: Apache-2.0
#include "ac_test_support.h"

#include <cstdio>

#include "report/descriptor_walker.h"
#include "test_support.h"

namespace kavrolen::test {
namespace {

std::string hex2(unsigned value) {
    char piece[8];
    std::snprintf(piece, sizeof piece, "0x%02X", value);
    return piece;
}

}  // namespace

std::string decodeAc(std::uint16_t release, std::string_view hex, const StringList& strings,
                     bool hexDumps) {
    ReportWriter writer;
    writer.bcdADC = release;
    writer.hexDumpsEnabled = hexDumps;
    return decodeAcWith(writer, hex, strings);
}

std::string decodeAcWith(ReportWriter& writer, std::string_view hex, const StringList& strings) {
    writer.currentClass = 0x01;
    writer.currentSubClass = 0x01;
    const std::size_t before = writer.ReportText.size();
    const auto bytes = hexBytes(hex);
    decodeDescriptor(writer, ByteView(bytes.data(), bytes.size()), strings);
    return u8(std::u16string_view(writer.ReportText).substr(before));
}

std::string expectedText(std::string_view lf) {
    return u8(crlf(lf));
}

std::string headerRows(std::string_view hex) {
    const auto bytes = hexBytes(hex);
    return "Value\tValuename\n" + hex2(bytes.at(0)) + "\tbLength\n" + hex2(bytes.at(1)) +
           "\tbDescriptorType\n" + hex2(bytes.at(2)) + "\tbDescriptorSubtype\n";
}

std::string dumpOf(std::string_view hex) {
    const auto bytes = hexBytes(hex);
    std::string out = "Hex dump: \n";
    const std::size_t count = bytes.empty() ? 0 : bytes[0];
    for (std::size_t i = 0; i < count; ++i) {
        out += hex2(bytes.at(i)) + " ";
        if ((i + 1) % 10 == 0) {
            out += "\n";
        }
    }
    if (count % 10 != 0) {
        out += "\n";
    }
    return out;
}

}  // namespace kavrolen::test
