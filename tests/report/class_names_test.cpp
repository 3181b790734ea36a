// SPDX-License-Identifier: Apache-2.0
// Names of class, subclass and protocol codes: a subclass or protocol code is
// named only under its own class.
#include "report/class_names.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kavrolen {
namespace {

using test::u8;

struct Case {
    std::uint8_t classCode;
    std::uint8_t subClass;
    std::uint8_t protocol;
    const char* className;
    const char* subClassName;
    const char* protocolName;
};

void expectNames(const Case& c) {
    ReportWriter writer;
    writer.currentClass = c.classCode;
    writer.currentSubClass = c.subClass;
    writer.currentProtocol = c.protocol;
    const std::string where = "class " + std::to_string(c.classCode) + " subclass " +
                              std::to_string(c.subClass) + " protocol " +
                              std::to_string(c.protocol);
    EXPECT_EQ(u8(classCodeName(writer)), c.className) << where;
    EXPECT_EQ(u8(subClassCodeName(writer)), c.subClassName) << where;
    EXPECT_EQ(u8(protocolCodeName(writer)), c.protocolName) << where;
}

TEST(ClassNames, EveryNamedClass) {
    const std::pair<std::uint8_t, const char*> classes[] = {
        {0x01, "(Audio Device Class)"},
        {0x02, "(Communication Device Class)"},
        {0x03, "(Human Interface Device Class)"},
        {0x05, "(Physical Device Class)"},
        {0x06, "(Imaging Device Class)"},
        {0x07, "(Printer Device Class)"},
        {0x08, "(Mass Storage Device Class)"},
        {0x09, "(Hub Device Class)"},
        {0x0A, "(CDC-Data)"},
        {0x0B, "(Smart Card Device Class)"},
        {0x0D, "(Content Security Device Class)"},
        {0x0E, "(Video Device Class)"},
        {0x0F, "(Personal Healthcare Device Class)"},
        {0xDC, "(Diagnostic Device)"},
        {0xE0, "(Wireless Controller)"},
        {0xEF, "(Miscellaneous device)"},
        {0xFE, "(Application Specific)"},
        {0xFF, "(Vendor specific)"},
        {0x00, ""},
        {0x04, ""},
        {0x0C, ""},
        {0x10, ""},
        {0xDB, ""},
    };
    for (const auto& [code, name] : classes) {
        ReportWriter writer;
        writer.currentClass = code;
        EXPECT_EQ(u8(classCodeName(writer)), name) << int(code);
    }
}

TEST(ClassNames, SubclassAndProtocolUnderTheirClass) {
    const Case cases[] = {
        {0x01, 0x01, 0x00, "(Audio Device Class)", "(Audio Control Interface)", ""},
        {0x01, 0x02, 0x00, "(Audio Device Class)", "(Audio Streaming Interface)", ""},
        {0x01, 0x03, 0x00, "(Audio Device Class)", "(MIDI Streaming Interface)", ""},
        {0x01, 0x04, 0x01, "(Audio Device Class)", "", ""},
        {0x02, 0x01, 0x01, "(Communication Device Class)", "(Direct Line Control Model)",
         "(ITU-T V.250)"},
        {0x02, 0x02, 0x03, "(Communication Device Class)", "(Abstract Control Model)",
         "(PCCA-101 & Annex O)"},
        {0x02, 0x0C, 0x07, "(Communication Device Class)", "(Ethernet Emulation Model)",
         "(USB EEM)"},
        {0x02, 0x0D, 0xFF, "(Communication Device Class)", "", "(Vendor specific)"},
        {0x02, 0x00, 0xFE, "(Communication Device Class)", "", ""},
        {0x02, 0x06, 0x00, "(Communication Device Class)", "(Ethernet Networking Control Model)",
         ""},
        // Mass storage protocol 0 has a name; subclasses 3 and 5 have none.
        {0x08, 0x02, 0x00, "(Mass Storage Device Class)", "(MMC-5 (ATAPI) subclass)",
         "(CBI transport with command completion interrupt)"},
        {0x08, 0x03, 0x01, "(Mass Storage Device Class)", "",
         "(CBI transport with no command completion interrupt)"},
        {0x08, 0x05, 0x62, "(Mass Storage Device Class)", "", "(UAS)"},
        {0x08, 0x08, 0xFF, "(Mass Storage Device Class)", "(IEEE 1667 subclass)", ""},
        {0x0A, 0x00, 0x91, "(CDC-Data)", "", "(Q.931/Euro-ISDN)"},
        {0x0A, 0x00, 0xFD, "(CDC-Data)", "", "(Host based driver)"},
        {0x0A, 0x00, 0xFE, "(CDC-Data)", "", ""},
        {0x0A, 0x00, 0xFF, "(CDC-Data)", "", "(Vendor specific)"},
        {0x0A, 0x01, 0x00, "(CDC-Data)", "", ""},
        // Codes named under other classes mean nothing here.
        {0x09, 0x01, 0x02, "(Hub Device Class)", "", ""},
        {0xEF, 0x02, 0x01, "(Miscellaneous device)", "", ""},
        {0xFE, 0x01, 0x01, "(Application Specific)", "", ""},
        {0x03, 0x01, 0x50, "(Human Interface Device Class)", "", ""},
        {0xFF, 0xFF, 0xFF, "(Vendor specific)", "", ""},
        {0x00, 0x01, 0x01, "", "", ""},
    };
    for (const Case& c : cases) {
        expectNames(c);
    }
}

TEST(ClassNames, ExtendedReportNamesOnlyWhatTheDefaultLeavesEmpty) {
    struct ExtendedCase {
        Case names;
        bool extended;
    };
    const ExtendedCase cases[] = {
        // Codes the default tables leave unnamed get names in the extended report.
        {{0x0E, 0x01, 0x01, "(Video Device Class)", "(Video Control)", "(UVC 1.5)"}, true},
        {{0x0E, 0x01, 0x01, "(Video Device Class)", "", ""}, false},
        {{0x01, 0x02, 0x30, "(Audio Device Class)", "(Audio Streaming Interface)", "(Audio 3.0)"},
         true},
        {{0x07, 0x01, 0x04, "(Printer Device Class)", "(Printers)", "(IPP over USB)"}, true},
        {{0x11, 0x00, 0x00, "(Billboard Device Class)", "", ""}, true},
        {{0x11, 0x00, 0x00, "", "", ""}, false},
        {{0x02, 0x0D, 0x00, "(Communication Device Class)", "(Network Control Model)", ""}, true},
        // A named code keeps its default name; an unlisted one stays empty.
        {{0x02, 0x02, 0x01, "(Communication Device Class)", "(Abstract Control Model)",
          "(ITU-T V.250)"},
         true},
        {{0xEF, 0x04, 0x01, "(Miscellaneous device)", "", ""}, true},
    };
    for (const ExtendedCase& c : cases) {
        ReportWriter writer;
        writer.extendedReport = c.extended;
        writer.currentClass = c.names.classCode;
        writer.currentSubClass = c.names.subClass;
        writer.currentProtocol = c.names.protocol;
        EXPECT_EQ(u8(classCodeName(writer)), c.names.className) << int(c.names.classCode);
        EXPECT_EQ(u8(subClassCodeName(writer)), c.names.subClassName) << int(c.names.classCode);
        EXPECT_EQ(u8(protocolCodeName(writer)), c.names.protocolName) << int(c.names.classCode);
    }
}

}  // namespace
}  // namespace kavrolen
