// SPDX-License-Identifier: Apache-2.0
// Names shown beside the class, subclass and protocol rows. A subclass or
// protocol code only has a meaning under its class, so those tables are keyed
// by the pair; every code without a row has the empty name.
#include "report/class_names.h"

#include <cstdint>
#include <string>

namespace kavrolen {
namespace {

struct ClassName {
    std::uint8_t classCode;
    std::u16string_view text;
    // The word that names the class on the command line (--class).
    std::string_view option;
};

// A subclass or protocol code under one class.
struct CodeName {
    std::uint8_t classCode;
    std::uint8_t code;
    std::u16string_view text;
};

constexpr std::u16string_view kVendorSpecific = u"(Vendor specific)";

constexpr ClassName kClassNames[] = {
    {0x01, u"(Audio Device Class)", "audio"},
    {0x02, u"(Communication Device Class)", "cdc"},
    {0x03, u"(Human Interface Device Class)", "hid"},
    {0x05, u"(Physical Device Class)", "physical"},
    {0x06, u"(Imaging Device Class)", "imaging"},
    {0x07, u"(Printer Device Class)", "printer"},
    {0x08, u"(Mass Storage Device Class)", "mass-storage"},
    {0x09, u"(Hub Device Class)", "hub"},
    {0x0A, u"(CDC-Data)", "cdc-data"},
    {0x0B, u"(Smart Card Device Class)", "smart-card"},
    {0x0D, u"(Content Security Device Class)", "content-security"},
    {0x0E, u"(Video Device Class)", "video"},
    {0x0F, u"(Personal Healthcare Device Class)", "personal-healthcare"},
    {0xDC, u"(Diagnostic Device)", "diagnostic"},
    {0xE0, u"(Wireless Controller)", "wireless"},
    {0xEF, u"(Miscellaneous device)", "misc"},
    {0xFE, u"(Application Specific)", "application-specific"},
    {0xFF, kVendorSpecific, "vendor-specific"},
};

constexpr CodeName kSubClassNames[] = {
    {0x01, 0x01, u"(Audio Control Interface)"},
    {0x01, 0x02, u"(Audio Streaming Interface)"},
    {0x01, 0x03, u"(MIDI Streaming Interface)"},
    {0x02, 0x01, u"(Direct Line Control Model)"},
    {0x02, 0x02, u"(Abstract Control Model)"},
    {0x02, 0x03, u"(Telephone Control Model)"},
    {0x02, 0x04, u"(Multi-Channel Control Model)"},
    {0x02, 0x05, u"(CAPI Control Model)"},
    {0x02, 0x06, u"(Ethernet Networking Control Model)"},
    {0x02, 0x07, u"(ATM Networking Control Model)"},
    {0x02, 0x08, u"(Wireless Handset Control Model)"},
    {0x02, 0x09, u"(Device Management)"},
    {0x02, 0x0A, u"(Mobile Direct Line Model)"},
    {0x02, 0x0B, u"(OBEX)"},
    {0x02, 0x0C, u"(Ethernet Emulation Model)"},
    {0x08, 0x01, u"(RBC subclass)"},
    {0x08, 0x02, u"(MMC-5 (ATAPI) subclass)"},
    {0x08, 0x04, u"(UFI subclass)"},
    {0x08, 0x06, u"(Transparent SCSI subclass)"},
    {0x08, 0x07, u"(LSD FS subclass)"},
    {0x08, 0x08, u"(IEEE 1667 subclass)"},
};

constexpr CodeName kProtocolNames[] = {
    {0x02, 0x01, u"(ITU-T V.250)"},
    {0x02, 0x02, u"(PCCA-101)"},
    {0x02, 0x03, u"(PCCA-101 & Annex O)"},
    {0x02, 0x04, u"(GSM 7.07)"},
    {0x02, 0x05, u"(3GPP 27.07)"},
    {0x02, 0x06, u"(C-S0017-0)"},
    {0x02, 0x07, u"(USB EEM)"},
    {0x02, 0xFF, kVendorSpecific},
    {0x08, 0x00, u"(CBI transport with command completion interrupt)"},
    {0x08, 0x01, u"(CBI transport with no command completion interrupt)"},
    {0x08, 0x50, u"(Bulk only transport)"},
    {0x08, 0x62, u"(UAS)"},
    {0x0A, 0x30, u"(I.430)"},
    {0x0A, 0x31, u"(ISO/IEC 3309-1992)"},
    {0x0A, 0x32, u"(Transparent)"},
    {0x0A, 0x50, u"(Q.921M)"},
    {0x0A, 0x51, u"(Q.921)"},
    {0x0A, 0x52, u"(Q.921TM)"},
    {0x0A, 0x90, u"(V.42bis)"},
    {0x0A, 0x91, u"(Q.931/Euro-ISDN)"},
    {0x0A, 0x92, u"(V.120)"},
    {0x0A, 0x93, u"(CAPI2.0)"},
    {0x0A, 0xFD, u"(Host based driver)"},
    {0x0A, 0xFF, kVendorSpecific},
};

// Names that only the extended report shows, for codes the tables above leave
// unnamed (USB-IF class codes; the class specifications' subclass and
// protocol codes).
constexpr ClassName kExtendedClassNames[] = {
    {0x10, u"(Audio/Video Device Class)", "audio-video"},
    {0x11, u"(Billboard Device Class)", "billboard"},
    {0x12, u"(USB Type-C Bridge Class)", "type-c-bridge"},
    {0x3C, u"(I3C Device Class)", "i3c"},
};

constexpr CodeName kExtendedSubClassNames[] = {
    {0x02, 0x0D, u"(Network Control Model)"},
    {0x02, 0x0E, u"(Mobile Broadband Interface Model)"},
    {0x03, 0x01, u"(Boot Interface Subclass)"},
    {0x06, 0x01, u"(Still Image Capture)"},
    {0x07, 0x01, u"(Printers)"},
    {0x0E, 0x01, u"(Video Control)"},
    {0x0E, 0x02, u"(Video Streaming)"},
    {0x0E, 0x03, u"(Video Interface Collection)"},
    {0xEF, 0x02, u"(Common Class)"},
    {0xFE, 0x01, u"(Device Firmware Upgrade)"},
    {0xFE, 0x02, u"(IrDA Bridge)"},
    {0xFE, 0x03, u"(Test and Measurement)"},
};

constexpr CodeName kExtendedProtocolNames[] = {
    {0x01, 0x20, u"(Audio 2.0)"},
    {0x01, 0x30, u"(Audio 3.0)"},
    {0x07, 0x01, u"(Unidirectional)"},
    {0x07, 0x02, u"(Bidirectional)"},
    {0x07, 0x03, u"(IEEE 1284.4 compatible bidirectional)"},
    {0x07, 0x04, u"(IPP over USB)"},
    {0x09, 0x00, u"(Full speed hub)"},
    {0x09, 0x01, u"(Single TT)"},
    {0x09, 0x02, u"(Multiple TT)"},
    {0x09, 0x03, u"(SuperSpeed hub)"},
    {0x0B, 0x00, u"(CCID)"},
    {0x0B, 0x01, u"(ICCD version A)"},
    {0x0B, 0x02, u"(ICCD version B)"},
    {0x0E, 0x01, u"(UVC 1.5)"},
};

template <typename Visit>
void forEachClassName(Visit visit) {
    for (const ClassName& row : kClassNames) {
        visit(row);
    }
    for (const ClassName& row : kExtendedClassNames) {
        visit(row);
    }
}

template <std::size_t N>
std::u16string_view lookUp(const CodeName (&table)[N], std::uint8_t classCode, std::uint8_t code) {
    for (const CodeName& row : table) {
        if (row.classCode == classCode && row.code == code) {
            return row.text;
        }
    }
    return {};
}

}  // namespace

std::u16string_view classCodeName(const ReportWriter& writer) {
    for (const ClassName& row : kClassNames) {
        if (row.classCode == writer.currentClass) {
            return row.text;
        }
    }
    if (writer.extendedReport) {
        for (const ClassName& row : kExtendedClassNames) {
            if (row.classCode == writer.currentClass) {
                return row.text;
            }
        }
    }
    return {};
}

std::u16string_view subClassCodeName(const ReportWriter& writer) {
    const std::u16string_view name =
        lookUp(kSubClassNames, writer.currentClass, writer.currentSubClass);
    if (name.empty() && writer.extendedReport) {
        return lookUp(kExtendedSubClassNames, writer.currentClass, writer.currentSubClass);
    }
    return name;
}

std::u16string_view protocolCodeName(const ReportWriter& writer) {
    const std::u16string_view name =
        lookUp(kProtocolNames, writer.currentClass, writer.currentProtocol);
    if (name.empty() && writer.extendedReport) {
        return lookUp(kExtendedProtocolNames, writer.currentClass, writer.currentProtocol);
    }
    return name;
}

std::optional<std::uint8_t> classCodeOfOption(std::string_view name) {
    std::optional<std::uint8_t> code;
    forEachClassName([&](const ClassName& row) {
        if (row.option == name) {
            code = row.classCode;
        }
    });
    return code;
}

std::string classOptionNames() {
    std::string names;
    forEachClassName([&](const ClassName& row) {
        if (!names.empty()) {
            names += ", ";
        }
        names += row.option;
    });
    return names;
}

void printClassRows(ReportWriter& writer, ByteView descriptor, std::size_t offset,
                    const ClassRowFormats& formats) {
    writer.currentClass = descriptor.u8(offset);
    writer.currentSubClass = descriptor.u8(offset + 1);
    writer.currentProtocol = descriptor.u8(offset + 2);
    markField(writer, descriptor, offset, 1);
    appendFormat(writer, formats.classRow, writer.currentClass, classCodeName(writer));
    markField(writer, descriptor, offset + 1, 1);
    appendFormat(writer, formats.subClassRow, writer.currentSubClass, subClassCodeName(writer));
    markField(writer, descriptor, offset + 2, 1);
    appendFormat(writer, formats.protocolRow, writer.currentProtocol, protocolCodeName(writer));
}

}  // namespace kavrolen
