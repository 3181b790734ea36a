// SPDX-License-Identifier: Apache-2.0
#include "report/extended_routing.h"

#include "audio/audio30_decoders.h"
#include "report/bos_descriptors.h"
#include "report/ccid_ipp_descriptors.h"
#include "report/cdc_descriptors.h"
#include "report/cdc_extended_descriptors.h"
#include "report/extended_standard_descriptors.h"
#include "report/uas_descriptors.h"
#include "video/video_decoders.h"

namespace kavrolen {
namespace {

constexpr std::uint8_t kClassDescriptor = 0x21;
constexpr std::uint8_t kCsInterface = 0x24;
constexpr std::uint8_t kCsEndpoint = 0x25;

// Audio 3.0 control (subclass 1) and streaming (subclass 2) interfaces; their
// MIDI streaming interfaces keep the MIDI decoders.
bool decodeAudio30(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    if (writer.currentClass != 0x01 || writer.currentProtocol != kAudio30Protocol) {
        return false;
    }
    const std::uint8_t type = descriptor.u8(1);
    if (writer.currentSubClass == 0x01 && type == kCsInterface) {
        printAudio30ControlDescriptor(writer, descriptor, strings);
        return true;
    }
    if (writer.currentSubClass == 0x02 && type == kCsInterface) {
        printAudio30StreamingDescriptor(writer, descriptor, strings);
        return true;
    }
    if (writer.currentSubClass == 0x02 && type == kCsEndpoint) {
        printAudio30IsochronousEndpoint(writer, descriptor);
        return true;
    }
    return false;
}

// Video Control (subclass 1) and Video Streaming (subclass 2) interfaces.
bool decodeVideo(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    if (writer.currentClass != 0x0E) {
        return false;
    }
    const std::uint8_t type = descriptor.u8(1);
    if (writer.currentSubClass == 0x01 && type == kCsInterface) {
        printVideoControlDescriptor(writer, descriptor, strings);
        return true;
    }
    if (writer.currentSubClass == 0x01 && type == kCsEndpoint) {
        printVideoControlEndpoint(writer, descriptor);
        return true;
    }
    if (writer.currentSubClass == 0x02 && type == kCsInterface) {
        printVideoStreamingDescriptor(writer, descriptor, strings);
        return true;
    }
    return false;
}

// RNDIS functions announce themselves as wireless controllers (0xE0/0x01/0x03)
// or as miscellaneous devices (0xEF/0x04/0x01) but describe their control
// interface with CDC functional descriptors.
bool isRndisControlInterface(const ReportWriter& writer) {
    return (writer.currentClass == 0xE0 && writer.currentSubClass == 0x01 &&
            writer.currentProtocol == 0x03) ||
           (writer.currentClass == 0xEF && writer.currentSubClass == 0x04 &&
            writer.currentProtocol == 0x01);
}

bool decodeCdc(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    if (descriptor.u8(1) != kCsInterface) {
        return false;
    }
    const bool communications = writer.currentClass == 0x02;
    if (!communications && !isRndisControlInterface(writer)) {
        return false;
    }
    if (descriptor.u8(0) >= 3 &&
        printCdcExtendedFunctionalDescriptor(writer, descriptor, strings)) {
        return true;
    }
    if (communications) {
        // The five decoders of the default report, and its unknown block.
        return false;
    }
    printCdcFunctionalDescriptor(writer, descriptor, strings);
    return true;
}

}  // namespace

bool decodeExtendedClassSpecific(ReportWriter& writer, ByteView walked, const StringList& strings) {
    // The walk guarantees bLength bytes; nothing past them belongs to this
    // descriptor, so no field is read from the descriptors that follow.
    const ByteView descriptor = walked.first(walked.u8(0));
    const std::uint8_t type = descriptor.u8(1);
    // Standard types mean the same in every class.
    if (isExtendedStandardType(type)) {
        printExtendedStandardDescriptor(writer, descriptor);
        return true;
    }
    if (type == kBosDescriptorType) {
        printBosDescriptor(writer, descriptor);
        return true;
    }
    if (type == kDeviceCapabilityType) {
        printDeviceCapabilityDescriptor(writer, descriptor, strings);
        return true;
    }
    if (type == kClassDescriptor && writer.currentClass == 0x0B) {
        printCcidClassDescriptor(writer, descriptor);
        return true;
    }
    if (type == kClassDescriptor && writer.currentClass == 0x07) {
        printIppUsbDeviceInfoDescriptor(writer, descriptor, strings);
        return true;
    }
    if (type == kPipeUsageDescriptorType && isUasInterface(writer)) {
        printUasPipeUsageDescriptor(writer, descriptor);
        return true;
    }
    return decodeAudio30(writer, descriptor, strings) || decodeVideo(writer, descriptor, strings) ||
           decodeCdc(writer, descriptor, strings);
}

}  // namespace kavrolen
