// SPDX-License-Identifier: Apache-2.0
// The steps of the Audio Streaming decoders: the general AS interface
// descriptor, the format type descriptors and their sampling frequency table.
// printAudioStreamingDescriptor (audio_decoders.h) dispatches to them.
#pragma once

#include <cstddef>

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// General AS interface descriptor (subtype 0x01), Audio 1.0 or 2.0 layout.
void printAsGeneral(ReportWriter& writer, ByteView descriptor, const StringList& strings);
// Format type descriptor (subtype 0x02): dispatch by bFormatType.
void printAsFormatType(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printAsFormatType1(ReportWriter& writer, ByteView descriptor);
void printAsFormatType2(ReportWriter& writer, ByteView descriptor);
void printAsFormatType3(ReportWriter& writer, ByteView descriptor);

// The bSamFreqType row at `offset` and the continuous range or the discrete
// frequencies that follow it. The list is as long as bSamFreqType says, even
// where that runs past bLength.
void printSamplingFrequencies(ReportWriter& writer, ByteView descriptor, std::size_t offset);

}  // namespace kavrolen
