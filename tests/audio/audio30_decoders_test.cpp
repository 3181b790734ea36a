// SPDX-License-Identifier: Apache-2.0
// The Audio 3.0 decoders of the extended report, reached through the class
// routing of interfaces with protocol 0x30: every control-interface entity
// and the streaming descriptors, their length checks and count checks,
// unknown subtypes, and the default report, which keeps its own decoders.
#include <gtest/gtest.h>

#include <cstdio>

#include "extended_walk.h"
#include "descriptors/byte_view.h"
#include "report/descriptor_walker.h"
#include "report/report_writer.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using namespace test;

constexpr ClassInForce kControl30 = {0x01, 0x01, 0x30};
constexpr ClassInForce kStreaming30 = {0x01, 0x02, 0x30};

std::string head(std::string_view hex) {
    const auto bytes = hexBytes(hex);
    char text[96];
    std::snprintf(text, sizeof text,
                  "0x%02X\tbLength\n0x%02X\tbDescriptorType\n0x%02X\tbDescriptorSubtype\n",
                  bytes.at(0), bytes.at(1), bytes.at(2));
    return text;
}

std::string block(std::string_view title, std::string_view rows, std::string_view hex) {
    return blockOf(title, head(hex) + std::string(rows), hex);
}

std::string cut(std::string_view title, std::string_view rows, std::string_view error,
                std::string_view hex) {
    return std::string(title) + "\n------------------------------\n\nValue\tValuename\n" +
           head(hex) + std::string(rows) + std::string(error) + "\n" + hexDumpOf(hex) + "\n";
}

struct Case {
    const char* name;
    const char* bytes;
    std::string expected;
};

TEST(Audio30Control, EveryEntity) {
    const Case cases[] = {
        {"header", "0A 24 01 04 5A 00 01 00 00 00",
         block("AC Interface Header Descriptor (Audio 3.0):",
               "0x04\tbCategory   (Headset)\n0x005A\twTotalLength\n0x00000001\tbmControls\n"
               "   Latency Control (D1..0): read-only\n",
               "0A 24 01 04 5A 00 01 00 00 00")},
        {"input terminal", "14 24 02 01 01 01 00 09 01 00 00 00 01 00 00 00 00 00 00 00",
         block("AC Input Terminal Descriptor (Audio 3.0):",
               "0x01\tbTerminalID\n0x0101\twTerminalType   (USB Streaming)\n0x00\tbAssocTerminal\n"
               "0x09\tbCSourceID\n0x00000001\tbmControls\n   Insertion Control (D1..0): read-only\n"
               "0x0001\twClusterDescrID\n0x0000\twExTerminalDescrID\n0x0000\twConnectorsDescrID\n"
               "0x0000\twTerminalDescrStr\n",
               "14 24 02 01 01 01 00 09 01 00 00 00 01 00 00 00 00 00 00 00")},
        {"output terminal", "13 24 03 03 02 03 04 02 09 00 00 00 00 00 00 00 00 07 00",
         block("AC Output Terminal Descriptor (Audio 3.0):",
               "0x03\tbTerminalID\n0x0302\twTerminalType   (Headphones)\n0x04\tbAssocTerminal\n"
               "0x02\tbSourceID\n0x09\tbCSourceID\n0x00000000\tbmControls\n"
               "0x0000\twExTerminalDescrID\n0x0000\twConnectorsDescrID\n"
               "0x0007\twTerminalDescrStr\n",
               "13 24 03 03 02 03 04 02 09 00 00 00 00 00 00 00 00 07 00")},
        {"mixer unit with two inputs and one control byte",
         "10 24 05 08 02 02 05 01 00 FF 00 00 00 00 00 00",
         block("AC Mixer Unit Descriptor (Audio 3.0):",
               "0x08\tbUnitID\n0x02\tbNrInPins\n0x02\tbaSourceID(1)\n0x05\tbaSourceID(2)\n"
               "0x0001\twClusterDescrID\nbmMixerControls: \n0xFF \n0x00000000\tbmControls\n"
               "0x0000\twMixerDescrStr\n",
               "10 24 05 08 02 02 05 01 00 FF 00 00 00 00 00 00")},
        {"selector unit", "0D 24 06 0A 02 01 04 03 00 00 00 00 00",
         block("AC Selector Unit Descriptor (Audio 3.0):",
               "0x0A\tbUnitID\n0x02\tbNrInPins\n0x01\tbaSourceID(1)\n0x04\tbaSourceID(2)\n"
               "0x00000003\tbmControls\n   Selector Control (D1..0): host programmable\n"
               "0x0000\twSelectorDescrStr\n",
               "0D 24 06 0A 02 01 04 03 00 00 00 00 00")},
        {"feature unit of two channels", "13 24 07 02 01 0F 00 00 00 00 00 00 00 00 00 00 00 06 00",
         block("AC Feature Unit Descriptor (Audio 3.0):",
               "0x02\tbUnitID\n0x01\tbSourceID\n0x0000000F\tbmaControls(0)\n"
               "   Mute Control (D1..0): host programmable\n"
               "   Volume Control (D3..2): host programmable\n0x00000000\tbmaControls(1)\n"
               "0x00000000\tbmaControls(2)\n0x0006\twFeatureDescrStr\n",
               "13 24 07 02 01 0F 00 00 00 00 00 00 00 00 00 00 00 06 00")},
        {"effect unit", "11 24 08 0B 02 00 02 03 00 00 00 0C 00 00 00 00 00",
         block("AC Effect Unit Descriptor (Audio 3.0):",
               "0x0B\tbUnitID\n0x0002\twEffectType   (Reverberation)\n0x02\tbSourceID\n"
               "0x00000003\tbmaControls(0)\n0x0000000C\tbmaControls(1)\n0x0000\twEffectDescrStr\n",
               "11 24 08 0B 02 00 02 03 00 00 00 0C 00 00 00 00 00")},
        {"up/down-mix processing unit",
         "14 24 09 0C 01 00 01 02 00 00 01 00 00 00 02 03 00 04 00 00",
         block("AC Processing Unit Descriptor (Audio 3.0):",
               "0x0C\tbUnitID\n0x0001\twProcessingType   (Up/Down-mix)\n0x01\tbNrInPins\n"
               "0x02\tbaSourceID(1)\n0x0000\twProcessingDescrStr\n0x00000001\tbmControls\n"
               "0x02\tbNrModes\n0x0003\twaClusterDescrID(1)\n0x0004\twaClusterDescrID(2)\n",
               "14 24 09 0C 01 00 01 02 00 00 01 00 00 00 02 03 00 04 00 00")},
        {"stereo extender processing unit", "0E 24 09 0D 02 00 01 02 00 00 03 00 00 00",
         block("AC Processing Unit Descriptor (Audio 3.0):",
               "0x0D\tbUnitID\n0x0002\twProcessingType   (Stereo Extender)\n0x01\tbNrInPins\n"
               "0x02\tbaSourceID(1)\n0x0000\twProcessingDescrStr\n0x00000003\tbmControls\n",
               "0E 24 09 0D 02 00 01 02 00 00 03 00 00 00")},
        {"multi-function processing unit",
         "14 24 09 0E 03 00 01 02 00 00 00 00 00 00 05 00 06 00 00 00",
         block("AC Processing Unit Descriptor (Audio 3.0):",
               "0x0E\tbUnitID\n0x0003\twProcessingType   (Multi-Function)\n0x01\tbNrInPins\n"
               "0x02\tbaSourceID(1)\n0x0000\twProcessingDescrStr\n0x00000000\tbmControls\n"
               "0x0005\twClusterDescrID\n0x00000006\tbmAlgorithms\n",
               "14 24 09 0E 03 00 01 02 00 00 00 00 00 00 05 00 06 00 00 00")},
        {"processing unit of an undefined type", "0C 24 09 0E 07 00 01 02 00 00 AA BB",
         block("AC Processing Unit Descriptor (Audio 3.0):",
               "0x0E\tbUnitID\n0x0007\twProcessingType\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n"
               "0x0000\twProcessingDescrStr\nProcess-specific bytes: \n0xAA 0xBB \n",
               "0C 24 09 0E 07 00 01 02 00 00 AA BB")},
        {"extension unit", "10 24 0A 0F 34 12 01 02 00 00 08 00 00 00 01 00",
         block("AC Extension Unit Descriptor (Audio 3.0):",
               "0x0F\tbUnitID\n0x1234\twExtensionCode\n0x01\tbNrInPins\n0x02\tbaSourceID(1)\n"
               "0x0000\twExtensionDescrStr\n0x00000008\tbmControls\n"
               "   Overflow Control (D3..2): invalid (10b)\n0x0001\twClusterDescrID\n",
               "10 24 0A 0F 34 12 01 02 00 00 08 00 00 00 01 00")},
        {"clock source", "0C 24 0B 09 03 05 00 00 00 00 00 00",
         block("AC Clock Source Descriptor (Audio 3.0):",
               "0x09\tbClockID\n0x03\tbmAttributes   (Internal, synchronized to SOF)\n"
               "0x00000005\tbmControls\n   Clock Frequency Control (D1..0): read-only\n"
               "   Clock Validity Control (D3..2): read-only\n0x00\tbReferenceTerminal\n"
               "0x0000\twClockSourceStr\n",
               "0C 24 0B 09 03 05 00 00 00 00 00 00")},
        {"clock selector", "0C 24 0C 10 01 09 03 00 00 00 00 00",
         block("AC Clock Selector Descriptor (Audio 3.0):",
               "0x10\tbClockID\n0x01\tbNrInPins\n0x09\tbaCSourceID(1)\n0x00000003\tbmControls\n"
               "   Clock Selector Control (D1..0): host programmable\n0x0000\twCSelectorDescrStr\n",
               "0C 24 0C 10 01 09 03 00 00 00 00 00")},
        {"clock multiplier", "0B 24 0D 11 09 0F 00 00 00 00 00",
         block("AC Clock Multiplier Descriptor (Audio 3.0):",
               "0x11\tbClockID\n0x09\tbCSourceID\n0x0000000F\tbmControls\n"
               "   Clock Numerator Control (D1..0): host programmable\n"
               "   Clock Denominator Control (D3..2): host programmable\n"
               "0x0000\twCMultiplierDescrStr\n",
               "0B 24 0D 11 09 0F 00 00 00 00 00")},
        {"sampling rate converter", "09 24 0E 12 02 09 10 00 00",
         block("AC Sampling Rate Converter Descriptor (Audio 3.0):",
               "0x12\tbUnitID\n0x02\tbSourceID\n0x09\tbCSourceInID\n0x10\tbCSourceOutID\n"
               "0x0000\twSRCDescrStr\n",
               "09 24 0E 12 02 09 10 00 00")},
        {"power domain", "0D 24 10 0A 58 02 70 17 02 01 02 00 00",
         block("AC Power Domain Descriptor (Audio 3.0):",
               "0x0A\tbPowerDomainID\n0x0258\twaRecoveryTime(1)   (600 x 50 us)\n"
               "0x1770\twaRecoveryTime(2)   (6000 x 50 us)\n0x02\tbNrEntities\n"
               "0x01\tbaEntityID(1)\n0x02\tbaEntityID(2)\n0x0000\twPDomainDescrStr\n",
               "0D 24 10 0A 58 02 70 17 02 01 02 00 00")},
        // High-capability descriptors are fetched by a class request, never
        // sent in a configuration: in one they stay unknown, as do undefined subtypes.
        {"extended terminal in a configuration", "05 24 04 00 00",
         "Unknown Descriptor: \n------------------------------\n\nValue\tValuename\n"
         "0x05\tbLength\n0x24\tbDescriptorType\n" +
             hexDumpOf("05 24 04 00 00") + "\n"},
        {"subtype past the power domain", "05 24 11 00 00",
         "Unknown Descriptor: \n------------------------------\n\nValue\tValuename\n"
         "0x05\tbLength\n0x24\tbDescriptorType\n" +
             hexDumpOf("05 24 11 00 00") + "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walkExtended(c.bytes, kControl30), lines(c.expected)) << c.name;
    }
}

TEST(Audio30Control, LengthAndCountChecks) {
    const std::pair<const char*, const char*> tooShort[] = {
        {"09 24 01 04 5A 00 01 00 00", "AC Interface Header Descriptor (Audio 3.0):"},
        {"13 24 02 01 01 01 00 09 01 00 00 00 01 00 00 00 00 00 00",
         "AC Input Terminal Descriptor (Audio 3.0):"},
        {"12 24 03 03 02 03 04 02 09 00 00 00 00 00 00 00 00 07",
         "AC Output Terminal Descriptor (Audio 3.0):"},
        {"0C 24 05 08 02 02 05 01 00 FF 00 00", "AC Mixer Unit Descriptor (Audio 3.0):"},
        {"0A 24 06 0A 02 01 04 03 00 00", "AC Selector Unit Descriptor (Audio 3.0):"},
        {"0A 24 07 02 01 0F 00 00 00 00", "AC Feature Unit Descriptor (Audio 3.0):"},
        {"0C 24 08 0B 02 00 02 03 00 00 00 0C", "AC Effect Unit Descriptor (Audio 3.0):"},
        {"08 24 09 0C 01 00 01 02", "AC Processing Unit Descriptor (Audio 3.0):"},
        {"0E 24 0A 0F 34 12 01 02 00 00 08 00 00 00", "AC Extension Unit Descriptor (Audio 3.0):"},
        {"0B 24 0B 09 03 05 00 00 00 00 00", "AC Clock Source Descriptor (Audio 3.0):"},
        {"0A 24 0C 10 01 09 03 00 00 00", "AC Clock Selector Descriptor (Audio 3.0):"},
        {"0A 24 0D 11 09 0F 00 00 00 00", "AC Clock Multiplier Descriptor (Audio 3.0):"},
        {"08 24 0E 12 02 09 10 00", "AC Sampling Rate Converter Descriptor (Audio 3.0):"},
        {"0A 24 10 0A 58 02 70 17 02 01", "AC Power Domain Descriptor (Audio 3.0):"},
    };
    for (const auto& [bytes, title] : tooShort) {
        EXPECT_EQ(walkExtended(bytes, kControl30), lines(shortBlockOf(title, bytes))) << title;
    }
    const Case counts[] = {
        {"mixer with more inputs than bytes", "0D 24 05 08 02 02 05 01 00 FF 00 00 00",
         cut("AC Mixer Unit Descriptor (Audio 3.0):", "0x08\tbUnitID\n0x02\tbNrInPins\n",
             "ERROR: Descriptor too short for its counts (0x0D bytes, at least 15 needed)",
             "0D 24 05 08 02 02 05 01 00 FF 00 00 00")},
        {"feature unit with a cut control word", "0C 24 07 02 01 0F 00 00 00 00 06 00",
         cut("AC Feature Unit Descriptor (Audio 3.0):", "0x02\tbUnitID\n0x01\tbSourceID\n",
             "ERROR: bLength 0x0C leaves a control word cut short",
             "0C 24 07 02 01 0F 00 00 00 00 06 00")},
        {"effect unit with a cut control word", "0E 24 08 0B 02 00 02 03 00 00 00 0C 00 00",
         cut("AC Effect Unit Descriptor (Audio 3.0):",
             "0x0B\tbUnitID\n0x0002\twEffectType   (Reverberation)\n0x02\tbSourceID\n",
             "ERROR: bLength 0x0E leaves a control word cut short",
             "0E 24 08 0B 02 00 02 03 00 00 00 0C 00 00")},
        {"up/down-mix with more modes than bytes",
         "12 24 09 0C 01 00 01 02 00 00 01 00 00 00 02 03 00 04",
         cut("AC Processing Unit Descriptor (Audio 3.0):",
             "0x0C\tbUnitID\n0x0001\twProcessingType   (Up/Down-mix)\n0x01\tbNrInPins\n"
             "0x02\tbaSourceID(1)\n0x0000\twProcessingDescrStr\n0x00000001\tbmControls\n"
             "0x02\tbNrModes\n",
             "ERROR: Descriptor too short for its counts (0x12 bytes, at least 19 needed)",
             "12 24 09 0C 01 00 01 02 00 00 01 00 00 00 02 03 00 04")},
        {"multi-function without its cluster and algorithms",
         "0E 24 09 0E 03 00 01 02 00 00 00 00 00 00",
         cut("AC Processing Unit Descriptor (Audio 3.0):",
             "0x0E\tbUnitID\n0x0003\twProcessingType   (Multi-Function)\n0x01\tbNrInPins\n"
             "0x02\tbaSourceID(1)\n0x0000\twProcessingDescrStr\n",
             "ERROR: Descriptor too short for its counts (0x0E bytes, at least 20 needed)",
             "0E 24 09 0E 03 00 01 02 00 00 00 00 00 00")},
        {"power domain with more entities than bytes", "0C 24 10 0A 58 02 70 17 02 01 00 00",
         cut("AC Power Domain Descriptor (Audio 3.0):",
             "0x0A\tbPowerDomainID\n0x0258\twaRecoveryTime(1)   (600 x 50 us)\n"
             "0x1770\twaRecoveryTime(2)   (6000 x 50 us)\n0x02\tbNrEntities\n",
             "ERROR: Descriptor too short for its counts (0x0C bytes, at least 13 needed)",
             "0C 24 10 0A 58 02 70 17 02 01 00 00")},
        {"two bytes", "02 24 0A 24 01 04 5A 00 01 00 00 00",
         std::string("ERROR: Invalid descriptor length 0x02\n") + hexDumpOf("02 24") + "\n" +
             block("AC Interface Header Descriptor (Audio 3.0):",
                   "0x04\tbCategory   (Headset)\n0x005A\twTotalLength\n0x00000001\tbmControls\n"
                   "   Latency Control (D1..0): read-only\n",
                   "0A 24 01 04 5A 00 01 00 00 00")},
    };
    for (const Case& c : counts) {
        EXPECT_EQ(walkExtended(c.bytes, kControl30), lines(c.expected)) << c.name;
    }
}

TEST(Audio30Streaming, InterfaceFrequencyRangeAndEndpoint) {
    const Case cases[] = {
        {"AS interface", "17 24 01 01 00 00 00 00 02 00 01 00 00 00 00 00 00 00 02 10 00 00 00",
         block("AS Interface Descriptor (Audio 3.0):",
               "0x01\tbTerminalLink\n0x00000000\tbmControls\n0x0002\twClusterDescrID\n"
               "0x0000000000000001\tbmFormats\n   D0: PCM\n0x02\tbSubslotSize\n"
               "0x10\tbBitResolution   (16 Bits/sample)\n0x0000\tbmAuxProtocols\n"
               "0x00\tbControlSize\n",
               "17 24 01 01 00 00 00 00 02 00 01 00 00 00 00 00 00 00 02 10 00 00 00")},
        {"valid frequency range", "0B 24 02 80 BB 00 00 80 BB 00 00",
         block("AS Valid Frequency Range Descriptor (Audio 3.0):",
               "0x0000BB80\tdMin   (48000 Hz)\n0x0000BB80\tdMax   (48000 Hz)\n",
               "0B 24 02 80 BB 00 00 80 BB 00 00")},
        {"AS interface of 22 bytes",
         "16 24 01 01 00 00 00 00 02 00 01 00 00 00 00 00 00 00 02 10 00 00",
         shortBlockOf("AS Interface Descriptor (Audio 3.0):",
                      "16 24 01 01 00 00 00 00 02 00 01 00 00 00 00 00 00 00 02 10 00 00")},
        {"valid frequency range of 10 bytes", "0A 24 02 80 BB 00 00 80 BB 00",
         shortBlockOf("AS Valid Frequency Range Descriptor (Audio 3.0):",
                      "0A 24 02 80 BB 00 00 80 BB 00")},
        {"undefined streaming subtype", "05 24 03 00 00",
         "Unknown Descriptor: \n------------------------------\n\nValue\tValuename\n"
         "0x05\tbLength\n0x24\tbDescriptorType\n" +
             hexDumpOf("05 24 03 00 00") + "\n"},
        {"isochronous data endpoint", "0A 25 01 00 00 00 00 02 08 00",
         block("AS Isochronous Audio Data Endpoint Descriptor (Audio 3.0):",
               "0x00000000\tbmControls\n0x02\tbLockDelayUnits   (Decoded PCM samples)\n"
               "0x0008\twLockDelay\n",
               "0A 25 01 00 00 00 00 02 08 00")},
        {"isochronous data endpoint of 9 bytes", "09 25 01 00 00 00 00 02 08",
         shortBlockOf("AS Isochronous Audio Data Endpoint Descriptor (Audio 3.0):",
                      "09 25 01 00 00 00 00 02 08")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walkExtended(c.bytes, kStreaming30), lines(c.expected)) << c.name;
    }
}

TEST(Audio30, TheReleaseAndTheDefaultReport) {
    // The Audio 3.0 header sets a release for which no 1.0 or 2.0 layout
    // applies, so an endpoint after it is printed in the standard form even
    // when an Audio 1.0 function came before.
    ReportWriter writer;
    writer.extendedReport = true;
    writer.bcdADC = 0x0100;
    writer.currentClass = 0x01;
    writer.currentSubClass = 0x01;
    writer.currentProtocol = 0x30;
    const auto header = hexBytes("0A 24 01 04 5A 00 01 00 00 00");
    walkDescriptors(writer, ByteView(header.data(), header.size()), header.size(), {});
    EXPECT_EQ(writer.bcdADC, 0x0300);

    // The default report decodes the same bytes with the Audio 1.0 and 2.0
    // header decoder, as it always has: bytes 3 and 4 read as bcdADC.
    const std::string defaultText =
        walkExtended("0A 24 01 04 5A 00 01 00 00 00", kControl30, {}, false);
    EXPECT_EQ(defaultText.substr(0, 33), lines("AC Interface Header Descriptor:\n"));
    EXPECT_NE(defaultText.find(lines("0x5A04\tbcdADC\n")), std::string::npos);
    // Interfaces of other protocols keep the 1.0 and 2.0 decoders in the extended report.
    EXPECT_EQ(walkExtended("0A 24 01 04 5A 00 01 00 00 00", {0x01, 0x01, 0x20}), defaultText);
}

}  // namespace
}  // namespace kavrolen
