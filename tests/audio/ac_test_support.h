// SPDX-License-Identifier: Apache-2.0
// Helpers of the Audio Control decoder tests: decode one descriptor as the
// walk would hand it over, and build the pieces of the expected blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/device_snapshot.h"
#include "report/report_writer.h"
#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen::test {

// Decodes the first descriptor of `hex` (any bytes after it stand for the
// descriptors that follow it in the walked buffer) inside an Audio Control
// interface under the given audio class release. Returns ReportText as UTF-8
// (compare it with u8(crlf(expected))).
std::string decodeAc(std::uint16_t release, std::string_view hex, const StringList& strings = {},
                     bool hexDumps = true);

// The same with a writer that the caller has prepared (class state, release,
// hex dumps) and reads afterwards; returns only the text this call added.
std::string decodeAcWith(ReportWriter& writer, std::string_view hex,
                         const StringList& strings = {});

// Expected text written with LF line breaks, as UTF-8 with CR LF.
std::string expectedText(std::string_view lf);

// "Value\tValuename" and the bLength, bDescriptorType and bDescriptorSubtype
// rows of the first three bytes of `hex`.
std::string headerRows(std::string_view hex);

// "Hex dump: " and the first bLength bytes of `hex`, ten to a line.
std::string dumpOf(std::string_view hex);

}  // namespace kavrolen::test
