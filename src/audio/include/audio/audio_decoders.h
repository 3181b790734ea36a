// SPDX-License-Identifier: Apache-2.0
// Entry points of the Audio Control, Audio Streaming and MIDI Streaming
// decoders, called by the class routing.
#pragma once

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// Any descriptor inside an Audio Control interface, by subtype and audio class version.
void printAudioControlDescriptor(ReportWriter& writer, ByteView descriptor,
                                 const StringList& strings);
// A class-specific interface descriptor (0x24) inside an Audio Streaming interface.
void printAudioStreamingDescriptor(ReportWriter& writer, ByteView descriptor,
                                   const StringList& strings);
// A class-specific endpoint descriptor (0x25) inside an Audio Streaming interface.
void printAsIsochronousEndpoint(ReportWriter& writer, ByteView descriptor);
// Any descriptor inside a MIDI Streaming interface.
void printMidiStreamingDescriptor(ReportWriter& writer, ByteView descriptor,
                                  const StringList& strings);

// The bytes from `first` up to (not including) `end` of the descriptor, ten
// "0x%02X " values to a line. An empty range prints nothing.
void printByteRun(ReportWriter& writer, ByteView descriptor, std::size_t first, std::size_t end);

}  // namespace kavrolen
