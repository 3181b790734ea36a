// SPDX-License-Identifier: Apache-2.0
#include "report_blocks.h"

#include "descriptors/byte_view.h"
#include "report/descriptor_walker.h"
#include "test_support.h"

namespace kavrolen::test {

std::string decode(ReportWriter& writer, const std::vector<std::uint8_t>& bytes,
                   const StringList& strings) {
    decodeDescriptor(writer, ByteView(bytes.data(), bytes.size()), strings);
    return u8(writer.ReportText);
}

std::string walk(ReportWriter& writer, const std::vector<std::uint8_t>& bytes,
                 const StringList& strings) {
    walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), strings);
    return u8(writer.ReportText);
}

std::string title(std::string_view line) {
    return std::string(line) + "\n------------------------------\n\n";
}

std::string openingRows(std::string_view length, std::string_view type, std::string_view subtype) {
    return "Value\tValuename\n" + std::string(length) + "\tbLength\n" + std::string(type) +
           "\tbDescriptorType\n" + std::string(subtype) + "\tbDescriptorSubtype\n";
}

std::string unknownBlock(std::string_view length, std::string_view type,
                         std::string_view dumpLine) {
    return title("Unknown Descriptor: ") + "Value\tValuename\n" + std::string(length) +
           "\tbLength\n" + std::string(type) + "\tbDescriptorType\nHex dump: \n" +
           std::string(dumpLine) + "\n\n";
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find("\r\n"));
}

StringDescriptorEntry stringEntry(std::uint8_t index, std::uint16_t languageId,
                                  std::u16string text) {
    StringDescriptorEntry entry;
    entry.index = index;
    entry.languageId = languageId;
    entry.bLength = static_cast<std::uint8_t>(2 + 2 * text.size());
    entry.bDescriptorType = 0x03;
    entry.text = std::move(text);
    return entry;
}

StringDescriptorEntry englishString(std::uint8_t index, std::u16string text) {
    return stringEntry(index, 0x0409, std::move(text));
}

}  // namespace kavrolen::test
