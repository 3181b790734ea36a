// SPDX-License-Identifier: Apache-2.0
// The interface (0x04) and interface association (0x0B) blocks. Each makes its
// class codes the current class state: the class-specific descriptors after it
// are routed by them, and the endpoint decoder picks its form by them.
#include "report/class_names.h"
#include "report/standard_descriptors.h"

namespace kavrolen {

void printInterfaceDescriptor(ReportWriter& writer, ByteView descriptor,
                              const StringList& strings) {
    if (!printStandardBlockOpening(writer, descriptor, u"Interface Descriptor:\r\n", 9)) {
        return;
    }
    writer.currentInterfaceNumber = descriptor.u8(2);
    markField(writer, descriptor, 2, 1);
    appendFormat(writer, u"0x%02X\tbInterfaceNumber\r\n", descriptor.u8(2));
    markField(writer, descriptor, 3, 1);
    appendFormat(writer, u"0x%02X\tbAlternateSetting\r\n", descriptor.u8(3));
    markField(writer, descriptor, 4, 1);
    appendFormat(writer, u"0x%02X\tbNumEndPoints\r\n", descriptor.u8(4));
    printClassRows(writer, descriptor, 5,
                   {u"0x%02X\tbInterfaceClass   %s\r\n", u"0x%02X\tbInterfaceSubClass   %s\r\n",
                    u"0x%02X\tbInterfaceProtocol   %s\r\n"});
    printStringIndexRow(writer, strings, u"0x%02X\tiInterface", descriptor, 8);
    printNormalClose(writer, descriptor);
}

void printInterfaceAssociationDescriptor(ReportWriter& writer, ByteView descriptor,
                                         const StringList& strings) {
    if (!printStandardBlockOpening(writer, descriptor, u"Interface Association Descriptor:\r\n",
                                   8)) {
        return;
    }
    markField(writer, descriptor, 2, 1);
    appendFormat(writer, u"0x%02X\tbFirstInterface\r\n", descriptor.u8(2));
    markField(writer, descriptor, 3, 1);
    appendFormat(writer, u"0x%02X\tbInterfaceCount\r\n", descriptor.u8(3));
    printClassRows(writer, descriptor, 4,
                   {u"0x%02X\tbFunctionClass   %s\r\n", u"0x%02X\tbFunctionSubClass   %s\r\n",
                    u"0x%02X\tbFunctionProtocol   %s\r\n"});
    printStringIndexRow(writer, strings, u"0x%02X\tiFunction", descriptor, 7);
    printNormalClose(writer, descriptor);
}

}  // namespace kavrolen
