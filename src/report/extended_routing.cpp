// SPDX-License-Identifier: Apache-2.0
#include "report/extended_routing.h"

#include "report/extended_standard_descriptors.h"

namespace kavrolen {

bool decodeExtendedClassSpecific(ReportWriter& writer, ByteView walked, const StringList& strings) {
    (void)strings;
    // The walk guarantees bLength bytes; nothing past them belongs to this
    // descriptor, so no field is read from the descriptors that follow.
    const ByteView descriptor = walked.first(walked.u8(0));
    const std::uint8_t type = descriptor.u8(1);
    // Standard types mean the same in every class.
    if (isExtendedStandardType(type)) {
        printExtendedStandardDescriptor(writer, descriptor);
        return true;
    }
    return false;
}

}  // namespace kavrolen
