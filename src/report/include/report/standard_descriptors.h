// SPDX-License-Identifier: Apache-2.0
// Decoders of the standard descriptors of a device and its configurations.
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// Device (0x01) and device qualifier (0x06) descriptors.
void printDeviceDescriptor(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printDeviceQualifierDescriptor(ReportWriter& writer, ByteView descriptor);

// Configuration (0x02) and other speed configuration (0x07) descriptors.
void printConfigurationDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings);
void printOtherSpeedConfigurationDescriptor(ReportWriter& writer, ByteView descriptor,
                                            const StringList& strings);

// Interface (0x04) and interface association (0x0B) descriptors.
void printInterfaceDescriptor(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printInterfaceAssociationDescriptor(ReportWriter& writer, ByteView descriptor,
                                         const StringList& strings);

// Endpoint (0x05) in its standard or Audio 1.0 form, and the SuperSpeed
// endpoint companion (0x30).
void printEndpointDescriptor(ReportWriter& writer, ByteView descriptor);
void printAudioEndpointDescriptor(ReportWriter& writer, ByteView descriptor);
void printSuperSpeedEndpointCompanion(ReportWriter& writer, ByteView descriptor);

}  // namespace kavrolen
