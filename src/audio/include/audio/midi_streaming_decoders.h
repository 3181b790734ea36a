// SPDX-License-Identifier: Apache-2.0
// The steps of the MIDI Streaming decoder: the class-specific interface
// descriptors (header, jacks, element) and the bulk data endpoint.
// printMidiStreamingDescriptor (audio_decoders.h) dispatches to them.
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// A class-specific interface descriptor (0x24) by its subtype: the header,
// the jacks and the element.
void printMsInterfaceDescriptor(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings);
// A class-specific endpoint descriptor (0x25): the bulk data endpoint.
// One block each, whatever the descriptor's subtype.
void printMsHeader(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printMsMidiInJack(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printMsMidiOutJack(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printMsElement(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printMsEndpointDescriptor(ReportWriter& writer, ByteView descriptor);

}  // namespace kavrolen
