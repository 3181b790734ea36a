// SPDX-License-Identifier: Apache-2.0
// Audio 3.0: the class-specific descriptors of the control and streaming
// interfaces and of the isochronous data endpoint. Their strings are the
// class's own (wXxxDescrStr, fetched by a class request), not string
// descriptor indexes, so they are shown as values. The header takes no
// release field: the interface protocol tells the release.
#include "audio/audio30_decoders.h"

#include "audio/audio_control_decoders.h"

namespace kavrolen {

using namespace ac;

namespace {

constexpr std::uint16_t kAudio30 = 0x0300;

std::u16string_view terminalTypeName(std::uint32_t value) {
    return audioTerminalTypeName(static_cast<std::uint16_t>(value));
}

// ---- Shared rows

constexpr Row kUnit30Row = {3, Field::Byte, kUnitIdRow};
constexpr std::u16string_view kClusterRow = u"0x%04X\twClusterDescrID\r\n";

// Controls common to most entities: underflow and overflow.
constexpr std::u16string_view kFlowControls[] = {u"Underflow", u"Overflow"};

// ---- Audio 3.0, §4.5.2 (AC interface header)

// Audio 3.0, Appendix A.7 (audio function category codes).
constexpr CodeName kCategories[] = {
    {0x00, u"Undefined"},       {0x01, u"Desktop speaker"},
    {0x02, u"Home theater"},    {0x03, u"Microphone"},
    {0x04, u"Headset"},         {0x05, u"Telephone"},
    {0x06, u"Converter"},       {0x07, u"Voice/Sound recorder"},
    {0x08, u"I/O box"},         {0x09, u"Musical instrument"},
    {0x0A, u"Pro-audio"},       {0x0B, u"Audio/video"},
    {0x0C, u"Control panel"},   {0x0D, u"Headphone"},
    {0x0E, u"Generic speaker"}, {0x0F, u"Headset adapter"},
    {0x10, u"Speakerphone"},    {0xFF, u"Other"},
};
constexpr std::u16string_view kHeaderControls[] = {u"Latency"};
constexpr Row kHeaderRows[] = {
    {3, Field::Byte, u"0x%02X\tbCategory", {.names = kCategories}},
    {4, Field::Word, u"0x%04X\twTotalLength\r\n"},
    {6, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kHeaderControls}},
};

// ---- Audio 3.0, §4.5.2.1 (input terminal) and §4.5.2.2 (output terminal)

constexpr std::u16string_view kTerminalControls[] = {u"Insertion", u"Overload", u"Underflow",
                                                     u"Overflow"};
constexpr Row kTerminalIdRow = {3, Field::Byte, u"0x%02X\tbTerminalID\r\n"};
constexpr Row kTerminalTypeRow = {
    4, Field::Word, u"0x%04X\twTerminalType   %s\r\n", {.inlineName = terminalTypeName}};
constexpr Row kAssocRow = {6, Field::Byte, kAssocTerminalRow};
constexpr Row kInputTerminalRows[] = {
    kTerminalIdRow,
    kTerminalTypeRow,
    kAssocRow,
    {7, Field::Byte, kClockSourceIdRow},
    {8, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kTerminalControls}},
    {12, Field::Word, kClusterRow},
    {14, Field::Word, u"0x%04X\twExTerminalDescrID\r\n"},
    {16, Field::Word, u"0x%04X\twConnectorsDescrID\r\n"},
    {18, Field::Word, u"0x%04X\twTerminalDescrStr\r\n"},
};
constexpr Row kOutputTerminalRows[] = {
    kTerminalIdRow,
    kTerminalTypeRow,
    kAssocRow,
    {7, Field::Byte, kSourceIdRow},
    {8, Field::Byte, kClockSourceIdRow},
    {9, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kTerminalControls}},
    {13, Field::Word, u"0x%04X\twExTerminalDescrID\r\n"},
    {15, Field::Word, u"0x%04X\twConnectorsDescrID\r\n"},
    {17, Field::Word, u"0x%04X\twTerminalDescrStr\r\n"},
};

// ---- Units whose layout depends on counts

// The source list of a unit at `pinsOffset`, checked against bLength with
// `after` bytes of fixed fields behind it. Returns the offset after the list,
// or 0 after the error close.
std::size_t printSources(ReportWriter& writer, ByteView descriptor, std::size_t pinsOffset,
                         std::size_t after, std::u16string_view listRow) {
    const std::size_t pins = markedRow(writer, descriptor, pinsOffset, 1, kNrInPinsRow);
    if (!requireLength(writer, descriptor, pinsOffset + 1 + pins + after)) {
        return 0;
    }
    printNumberedList(writer, descriptor, pinsOffset + 1, pins, Field::Byte, listRow);
    return pinsOffset + 1 + pins;
}

// Audio 3.0, §4.5.2.5 (mixer unit): the mixer controls fill what the fixed
// fields leave.
bool mixerTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t p = printSources(writer, descriptor, 4, 8, kSourceListRow);
    if (p == 0) {
        return false;
    }
    const std::size_t length = descriptor.u8(0);
    markedRow(writer, descriptor, p, 2, kClusterRow);
    writer.ReportText.append(u"bmMixerControls: \r\n");
    printByteRun(writer, descriptor, p + 2, length - 6);
    printRow(writer, descriptor,
             {length - 6, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kFlowControls}},
             {});
    markedRow(writer, descriptor, length - 2, 2, u"0x%04X\twMixerDescrStr\r\n");
    return true;
}

// Audio 3.0, §4.5.2.6 (selector unit).
constexpr std::u16string_view kSelectorControls[] = {u"Selector"};
bool selectorTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t p = printSources(writer, descriptor, 4, 6, kSourceListRow);
    if (p == 0) {
        return false;
    }
    printRow(writer, descriptor,
             {p, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kSelectorControls}}, {});
    markedRow(writer, descriptor, p + 4, 2, u"0x%04X\twSelectorDescrStr\r\n");
    return true;
}

// Audio 3.0, §4.5.2.7 (feature unit): one control word per channel, the
// master channel 0 first, up to the string identifier.
constexpr std::u16string_view kFeatureControls[] = {
    u"Mute",           u"Volume",
    u"Bass",           u"Mid",
    u"Treble",         u"Graphic Equalizer",
    u"Automatic Gain", u"Delay",
    u"Bass Boost",     u"Loudness",
    u"Input Gain",     u"Input Gain Pad",
    u"Phase Inverter", u"Underflow",
    u"Overflow",
};
// The control words of a unit take `bytes` bytes; a count that is not a
// multiple of four leaves the last word cut short.
bool requireWholeControlWords(ReportWriter& writer, ByteView descriptor, std::size_t bytes) {
    if (bytes % 4 == 0) {
        return true;
    }
    appendFormat(writer, u"ERROR: bLength 0x%02X leaves a control word cut short\r\n",
                 descriptor.u8(0));
    printErrorClose(writer, descriptor);
    return false;
}

void printChannelControls(ReportWriter& writer, ByteView descriptor, std::size_t first,
                          std::size_t end, std::span<const std::u16string_view> names) {
    std::uint32_t channel = 0;
    for (std::size_t offset = first; offset + 4 <= end; offset += 4) {
        const std::uint32_t value =
            markedRow(writer, descriptor, offset, 4, u"0x%08X\tbmaControls(%u)\r\n", channel++);
        if (!names.empty()) {
            printControlLines(writer, value, names);
        }
    }
}

bool featureTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t length = descriptor.u8(0);
    if (!requireWholeControlWords(writer, descriptor, length - 7)) {
        return false;
    }
    printChannelControls(writer, descriptor, 5, length - 2, kFeatureControls);
    markedRow(writer, descriptor, length - 2, 2, u"0x%04X\twFeatureDescrStr\r\n");
    return true;
}

// Audio 3.0, §4.5.2.9 (effect unit).
constexpr CodeName kEffectTypes[] = {
    {0, u"Undefined"},        {1, u"Parametric Equalizer Section"}, {2, u"Reverberation"},
    {3, u"Modulation Delay"}, {4, u"Dynamic Range Compressor"},
};
// The controls of an effect depend on its type; they are shown as values.
bool effectTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t length = descriptor.u8(0);
    if (!requireWholeControlWords(writer, descriptor, length - 9)) {
        return false;
    }
    printChannelControls(writer, descriptor, 7, length - 2, {});
    markedRow(writer, descriptor, length - 2, 2, u"0x%04X\twEffectDescrStr\r\n");
    return true;
}

// Audio 3.0, §4.5.2.10 (processing unit) and Appendix A.20 (process types).
constexpr CodeName kProcessTypes[] = {
    {0, u"Undefined"}, {1, u"Up/Down-mix"}, {2, u"Stereo Extender"}, {3, u"Multi-Function"}};
// The process-specific controls, shown as a value.
constexpr std::u16string_view kProcessControlsRow = u"0x%08X\tbmControls\r\n";

bool processingTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t p = printSources(writer, descriptor, 6, 2, kSourceListRow);
    if (p == 0) {
        return false;
    }
    markedRow(writer, descriptor, p, 2, u"0x%04X\twProcessingDescrStr\r\n");
    const std::uint16_t type = descriptor.u16(4);
    const std::size_t specific = p + 2;
    switch (type) {
        case 1: {
            if (!requireLength(writer, descriptor, specific + 5)) {
                return false;
            }
            markedRow(writer, descriptor, specific, 4, kProcessControlsRow);
            const std::size_t modes = markedRow(writer, descriptor, specific + 4, 1, kNrModesRow);
            if (!requireLength(writer, descriptor, specific + 5 + 2 * modes)) {
                return false;
            }
            printNumberedList(writer, descriptor, specific + 5, modes, Field::Word,
                              u"0x%04X\twaClusterDescrID(%u)\r\n");
            return true;
        }
        case 2:
            if (!requireLength(writer, descriptor, specific + 4)) {
                return false;
            }
            markedRow(writer, descriptor, specific, 4, kProcessControlsRow);
            return true;
        case 3:
            if (!requireLength(writer, descriptor, specific + 10)) {
                return false;
            }
            markedRow(writer, descriptor, specific, 4, kProcessControlsRow);
            markedRow(writer, descriptor, specific + 4, 2, kClusterRow);
            markedRow(writer, descriptor, specific + 6, 4, u"0x%08X\tbmAlgorithms\r\n");
            return true;
        default:
            // The process-specific part of an undefined process type is unknown.
            if (descriptor.u8(0) > specific) {
                writer.ReportText.append(u"Process-specific bytes: \r\n");
                printByteRun(writer, descriptor, specific, descriptor.u8(0));
            }
            return true;
    }
}

// Audio 3.0, §4.5.2.11 (extension unit).
bool extensionTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t p = printSources(writer, descriptor, 6, 8, kSourceListRow);
    if (p == 0) {
        return false;
    }
    markedRow(writer, descriptor, p, 2, u"0x%04X\twExtensionDescrStr\r\n");
    printRow(writer, descriptor,
             {p + 2, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kFlowControls}}, {});
    markedRow(writer, descriptor, p + 6, 2, kClusterRow);
    return true;
}

// Audio 3.0, §4.5.2.12 (clock source).
void printClockAttributeWords(ReportWriter& writer, ByteView, std::uint32_t value) {
    writer.ReportText.append((value & 0x01u) != 0 ? u"   (Internal" : u"   (External");
    writer.ReportText.append((value & 0x02u) != 0 ? u", synchronized to SOF)" : u")");
}
constexpr std::u16string_view kClockSourceControls[] = {u"Clock Frequency", u"Clock Validity"};
constexpr Row kClockIdRow = {3, Field::Byte, u"0x%02X\tbClockID\r\n"};
constexpr Row kClockSourceRows[] = {
    kClockIdRow,
    {4, Field::Byte, u"0x%02X\tbmAttributes", {.custom = printClockAttributeWords}},
    {5, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kClockSourceControls}},
    {9, Field::Byte, u"0x%02X\tbReferenceTerminal\r\n"},
    {10, Field::Word, u"0x%04X\twClockSourceStr\r\n"},
};

// Audio 3.0, §4.5.2.13 (clock selector).
constexpr std::u16string_view kClockSelectorControls[] = {u"Clock Selector"};
bool clockSelectorTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t p = printSources(writer, descriptor, 4, 6, u"0x%02X\tbaCSourceID(%u)\r\n");
    if (p == 0) {
        return false;
    }
    printRow(writer, descriptor,
             {p, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kClockSelectorControls}},
             {});
    markedRow(writer, descriptor, p + 4, 2, u"0x%04X\twCSelectorDescrStr\r\n");
    return true;
}

// Audio 3.0, §4.5.2.14 (clock multiplier).
constexpr std::u16string_view kClockMultiplierControls[] = {u"Clock Numerator",
                                                            u"Clock Denominator"};
constexpr Row kClockMultiplierRows[] = {
    kClockIdRow,
    {4, Field::Byte, kClockSourceIdRow},
    {5, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kClockMultiplierControls}},
    {9, Field::Word, u"0x%04X\twCMultiplierDescrStr\r\n"},
};

// Audio 3.0, §4.5.2.8 (sampling rate converter).
constexpr Row kSampleRateConverterRows[] = {
    kUnit30Row,
    {4, Field::Byte, kSourceIdRow},
    {5, Field::Byte, u"0x%02X\tbCSourceInID\r\n"},
    {6, Field::Byte, u"0x%02X\tbCSourceOutID\r\n"},
    {7, Field::Word, u"0x%04X\twSRCDescrStr\r\n"},
};

// Audio 3.0, §4.5.2.15 (power domain); recovery times count in 50 us.
bool powerDomainTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    const std::size_t entities = descriptor.u8(8);
    if (!requireLength(writer, descriptor, 11 + entities)) {
        return false;
    }
    printNumberedList(writer, descriptor, 9, entities, Field::Byte, u"0x%02X\tbaEntityID(%u)\r\n");
    markedRow(writer, descriptor, 9 + entities, 2, u"0x%04X\twPDomainDescrStr\r\n");
    return true;
}
constexpr std::u16string_view kRecoveryUnit = u"   (%u x 50 us)";
constexpr Row kPowerDomainRows[] = {
    {3, Field::Byte, u"0x%02X\tbPowerDomainID\r\n"},
    {4, Field::Word, u"0x%04X\twaRecoveryTime(1)", {.unit = kRecoveryUnit}},
    {6, Field::Word, u"0x%04X\twaRecoveryTime(2)", {.unit = kRecoveryUnit}},
    {8, Field::Byte, u"0x%02X\tbNrEntities\r\n"},
};

constexpr Row kUnitRows[] = {kUnit30Row};
constexpr Row kEffectRows[] = {
    kUnit30Row,
    {4, Field::Word, u"0x%04X\twEffectType", {.names = kEffectTypes}},
    {6, Field::Byte, kSourceIdRow},
};
constexpr Row kProcessingRows[] = {
    kUnit30Row,
    {4, Field::Word, u"0x%04X\twProcessingType", {.names = kProcessTypes}},
};
constexpr Row kExtensionRows[] = {
    kUnit30Row,
    {4, Field::Word, u"0x%04X\twExtensionCode\r\n"},
};
constexpr Row kFeatureRows[] = {kUnit30Row, {4, Field::Byte, kSourceIdRow}};
constexpr Row kClockSelectorRows[] = {kClockIdRow};

// One entry per subtype of Audio 3.0, Appendix A.15.
constexpr SubtypeLayout kControlLayouts[] = {
    {0x01, u"AC Interface Header Descriptor (Audio 3.0):\r\n", 10, kHeaderRows},
    {0x02, u"AC Input Terminal Descriptor (Audio 3.0):\r\n", 20, kInputTerminalRows},
    {0x03, u"AC Output Terminal Descriptor (Audio 3.0):\r\n", 19, kOutputTerminalRows},
    {0x05, u"AC Mixer Unit Descriptor (Audio 3.0):\r\n", 13, kUnitRows, mixerTail},
    {0x06, u"AC Selector Unit Descriptor (Audio 3.0):\r\n", 11, kUnitRows, selectorTail},
    {0x07, u"AC Feature Unit Descriptor (Audio 3.0):\r\n", 11, kFeatureRows, featureTail},
    {0x08, u"AC Effect Unit Descriptor (Audio 3.0):\r\n", 13, kEffectRows, effectTail},
    {0x09, u"AC Processing Unit Descriptor (Audio 3.0):\r\n", 9, kProcessingRows, processingTail},
    {0x0A, u"AC Extension Unit Descriptor (Audio 3.0):\r\n", 15, kExtensionRows, extensionTail},
    {0x0B, u"AC Clock Source Descriptor (Audio 3.0):\r\n", 12, kClockSourceRows},
    {0x0C, u"AC Clock Selector Descriptor (Audio 3.0):\r\n", 11, kClockSelectorRows,
     clockSelectorTail},
    {0x0D, u"AC Clock Multiplier Descriptor (Audio 3.0):\r\n", 11, kClockMultiplierRows},
    {0x0E, u"AC Sampling Rate Converter Descriptor (Audio 3.0):\r\n", 9, kSampleRateConverterRows},
    {0x10, u"AC Power Domain Descriptor (Audio 3.0):\r\n", 11, kPowerDomainRows, powerDomainTail},
};

// ---- Audio 3.0, §4.7.2 (AS interface), §4.7.2.1 (valid frequency range)
// and §4.8.1.2 (isochronous audio data endpoint)

constexpr std::u16string_view kStreamingControls[] = {
    u"Active Alternate Setting", u"Valid Alternate Settings", u"Audio Data Format"};
// Audio Data Formats 3.0, Appendix A.2 (format type I bits of bmFormats).
constexpr std::u16string_view kFormatBits[] = {
    u"PCM", u"PCM8", u"IEEE_FLOAT", u"ALAW", u"MULAW", u"", u"TYPE_I_RAW_DATA",
};

bool generalTail(ReportWriter& writer, ByteView descriptor, const StringList&) {
    printBitmapRow(writer, descriptor, 10, 8, u"bmFormats", kFormatBits);
    markedRow(writer, descriptor, 18, 1, kSubslotSizeRow);
    printBitResolution(writer, descriptor, 19);
    markedRow(writer, descriptor, 20, 2, u"0x%04X\tbmAuxProtocols\r\n");
    markedRow(writer, descriptor, 22, 1, kControlSizeRow);
    return true;
}
constexpr Row kGeneralRows[] = {
    {3, Field::Byte, u"0x%02X\tbTerminalLink\r\n"},
    {4, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kStreamingControls}},
    {8, Field::Word, kClusterRow},
};
constexpr std::u16string_view kHertz = u"   (%u Hz)";
constexpr Row kFrequencyRangeRows[] = {
    {3, Field::DoubleWord, u"0x%08X\tdMin", {.unit = kHertz}},
    {7, Field::DoubleWord, u"0x%08X\tdMax", {.unit = kHertz}},
};

constexpr SubtypeLayout kStreamingLayouts[] = {
    {0x01, u"AS Interface Descriptor (Audio 3.0):\r\n", 23, kGeneralRows, generalTail},
    {0x02, u"AS Valid Frequency Range Descriptor (Audio 3.0):\r\n", 11, kFrequencyRangeRows},
};

constexpr std::u16string_view kEndpointControls[] = {u"Pitch", u"Data Overrun", u"Data Underrun"};
constexpr CodeName kLockDelayUnits[] = {
    {0, u"Undefined"}, {1, u"Milliseconds"}, {2, u"Decoded PCM samples"}};
constexpr Row kEndpointRows[] = {
    {3, Field::DoubleWord, u"0x%08X\tbmControls", {.controls = kEndpointControls}},
    {7, Field::Byte, u"0x%02X\tbLockDelayUnits", {.names = kLockDelayUnits}},
    {8, Field::Word, u"0x%04X\twLockDelay\r\n"},
};
constexpr SubtypeLayout kEndpointLayouts[] = {
    {0x01, u"AS Isochronous Audio Data Endpoint Descriptor (Audio 3.0):\r\n", 10, kEndpointRows},
};

}  // namespace

void printAudio30ControlDescriptor(ReportWriter& writer, ByteView descriptor,
                                   const StringList& strings) {
    if (descriptor.u8(0) >= 3 && descriptor.u8(2) == 0x01) {
        // The release for the endpoint and audio decoders that follow: none
        // of the 1.0 or 2.0 layouts applies.
        writer.bcdADC = kAudio30;
    }
    printBySubtypeOrUnknown(writer, descriptor, strings, kControlLayouts, Header::ClassSpecific);
}

void printAudio30StreamingDescriptor(ReportWriter& writer, ByteView descriptor,
                                     const StringList& strings) {
    printBySubtypeOrUnknown(writer, descriptor, strings, kStreamingLayouts, Header::ClassSpecific);
}

void printAudio30IsochronousEndpoint(ReportWriter& writer, ByteView descriptor) {
    printBySubtypeOrUnknown(writer, descriptor, {}, kEndpointLayouts, Header::ClassSpecific);
}

}  // namespace kavrolen
