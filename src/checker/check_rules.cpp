// SPDX-License-Identifier: Apache-2.0
// The table of rules: one row per rule, in the order of the enumeration.
#include "checker/check_rules.h"

#include <array>

namespace kavrolen::check {
namespace {

constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;
constexpr Severity N = Severity::Note;

constexpr std::array kRules = {
    RuleInfo{Rule::DescriptorLength, "descriptor.length", E,
             "bLength is at least 2 and no greater than the bytes left in the buffer, and no lone "
             "byte follows the last descriptor",
             "USB 2.0 §9.5"},
    RuleInfo{Rule::DescriptorMinimumLength, "descriptor.minimum-length", E,
             "bLength is at least the size of the descriptor's type", "USB 2.0 §9.6; USB 3.2 §9.6"},
    RuleInfo{Rule::DescriptorExtendedLength, "descriptor.extended-length", N,
             "bLength of a standard descriptor is larger than its type's size (the host ignores "
             "the extra bytes)",
             "USB 2.0 §9.5"},
    RuleInfo{Rule::DescriptorUnexpected, "descriptor.unexpected", E,
             "a configuration set holds no device, configuration, other speed configuration, "
             "device qualifier or BOS descriptor",
             "USB 2.0 §9.4.3"},
    RuleInfo{Rule::InputOutsideBuffers, "input.outside-buffers", W,
             "raw input holds no descriptors outside the device, qualifier, configuration, BOS "
             "and string descriptors",
             "USB 2.0 §9.4.3"},
    RuleInfo{Rule::DeviceMaxPacketSize0, "device.max-packet-size0", E,
             "bMaxPacketSize0 of the device descriptor (and of the qualifier, for the other "
             "speed) is allowed at the speed: 8 at low speed, 8/16/32/64 at full speed, 64 at "
             "high speed, 9 (512 bytes) at SuperSpeed",
             "USB 2.0 §9.6.1; USB 2.0 §5.5.3; USB 3.2 §9.6.1"},
    RuleInfo{Rule::DeviceBcdUsb, "device.bcd-usb", E,
             "bcdUSB is at least the release that the speed needs (0x0200 for high speed, 0x0300 "
             "for SuperSpeed, 0x0310 for SuperSpeedPlus)",
             "USB 2.0 §9.6.1; USB 3.2 §9.6.1"},
    RuleInfo{Rule::DeviceNumConfigurations, "device.num-configurations", E,
             "bNumConfigurations is not 0", "USB 2.0 §9.6.1"},
    RuleInfo{Rule::DeviceTooManyConfigurations, "device.too-many-configurations", W,
             "bNumConfigurations is at most 8, the number Linux reads", "Linux usbcore"},
    RuleInfo{Rule::DeviceUnread, "device.unread", N,
             "the device descriptor could be read (nothing else can be checked without it)",
             "USB 2.0 §9.6.1"},
    RuleInfo{Rule::QualifierMissing, "qualifier.missing", E,
             "a device running at high speed has a device qualifier descriptor", "USB 2.0 §9.6.2"},
    RuleInfo{Rule::QualifierFields, "qualifier.fields", E,
             "the qualifier has type 0x06 and its bReserved is 0", "USB 2.0 §9.6.2"},
    RuleInfo{Rule::QualifierConsistency, "qualifier.consistency", W,
             "the qualifier's bcdUSB equals the device descriptor's, and its bNumConfigurations "
             "equals the other speed configurations held",
             "USB 2.0 §9.6.2"},
    RuleInfo{Rule::QualifierUnexpected, "qualifier.unexpected", W,
             "a device qualifier belongs to a device whose bcdUSB is at least 0x0200 (hosts do "
             "not ask older devices)",
             "USB 2.0 §9.6.2"},
    RuleInfo{Rule::OtherSpeedUnexpected, "other-speed.unexpected", W,
             "other speed configurations belong to a device with a device qualifier",
             "USB 2.0 §9.6.4"},
    RuleInfo{Rule::ConfigurationTotalLength, "configuration.total-length", E,
             "wTotalLength is at least 9, the device returned that many bytes, and the "
             "configuration's descriptors end there",
             "USB 2.0 §9.6.3"},
    RuleInfo{Rule::ConfigurationNumInterfaces, "configuration.num-interfaces", E,
             "bNumInterfaces equals the number of distinct interface numbers, and is not 0",
             "USB 2.0 §9.6.3"},
    RuleInfo{Rule::ConfigurationTooManyInterfaces, "configuration.too-many-interfaces", W,
             "bNumInterfaces is at most 32, the number Linux accepts", "Linux usbcore"},
    RuleInfo{Rule::ConfigurationAttributes, "configuration.attributes", E,
             "bmAttributes has bit 7 set and the reserved bits 4..0 clear", "USB 2.0 §9.6.3"},
    RuleInfo{Rule::ConfigurationMaxPower, "configuration.max-power", E,
             "bMaxPower is within the speed's limit: 500 mA in 2 mA units below SuperSpeed, "
             "900 mA in 8 mA units at SuperSpeed",
             "USB 2.0 §9.6.3; USB 2.0 §7.2.1; USB 3.2 §9.6.3"},
    RuleInfo{Rule::ConfigurationValue, "configuration.value", E,
             "bConfigurationValue is not 0 (which means unconfigured) and no two configurations "
             "share one",
             "USB 2.0 §9.6.3; USB 2.0 §9.4.7"},
    RuleInfo{Rule::ConfigurationUnread, "configuration.unread", N,
             "the configuration set could be read", "USB 2.0 §9.4.3"},
    RuleInfo{Rule::InterfaceNumber, "interface.number", E,
             "interface numbers run from 0 to bNumInterfaces - 1 without gaps", "USB 2.0 §9.6.5"},
    RuleInfo{Rule::InterfaceAlternateSetting, "interface.alternate-setting", E,
             "the alternate settings of each interface run from 0 without gaps", "USB 2.0 §9.6.5"},
    RuleInfo{Rule::InterfaceDuplicateAlternate, "interface.duplicate-alternate", E,
             "no alternate setting of an interface is described twice", "USB 2.0 §9.6.5"},
    RuleInfo{Rule::InterfaceNumEndpoints, "interface.num-endpoints", E,
             "bNumEndpoints equals the endpoint descriptors that follow the alternate setting, "
             "and is at most 30",
             "USB 2.0 §9.6.5"},
    RuleInfo{Rule::InterfaceTooManyAlternates, "interface.too-many-alternates", W,
             "an interface has at most 128 alternate settings, the number Linux accepts",
             "Linux usbcore"},
    RuleInfo{Rule::EndpointAddress, "endpoint.address", E,
             "bEndpointAddress names an endpoint from 1 to 15 and has the reserved bits 6..4 "
             "clear",
             "USB 2.0 §9.6.6"},
    RuleInfo{Rule::EndpointDuplicateAddress, "endpoint.duplicate-address", E,
             "no endpoint address is used twice in an alternate setting or by two interfaces of "
             "a configuration (a control endpoint takes its number in both directions)",
             "USB 2.0 §9.6.6"},
    RuleInfo{Rule::EndpointTransferType, "endpoint.transfer-type", E,
             "a low-speed device has no bulk and no isochronous endpoints",
             "USB 2.0 §5.8.3; USB 2.0 §5.6.3"},
    RuleInfo{Rule::EndpointAttributes, "endpoint.attributes", E,
             "the reserved bits of bmAttributes are clear: bits 7..6, bits 5..2 of control and "
             "bulk endpoints, bits 3..2 of interrupt endpoints (and bits 5..4 below SuperSpeed), "
             "and no isochronous endpoint has the reserved usage type 3",
             "USB 2.0 §9.6.6; USB 3.2 §9.6.6"},
    RuleInfo{Rule::EndpointMaxPacketSize, "endpoint.max-packet-size", E,
             "wMaxPacketSize is allowed for the transfer type at the speed (with the additional "
             "transactions of high-speed periodic endpoints, and 1024 for bursting SuperSpeed "
             "endpoints), and its reserved bits are clear",
             "USB 2.0 §9.6.6; USB 2.0 §5.5.3; USB 2.0 §5.6.3; USB 2.0 §5.7.3; USB 2.0 §5.8.3; "
             "USB 3.2 §9.6.6"},
    RuleInfo{Rule::EndpointZeroMaxPacketSize, "endpoint.zero-max-packet-size", W,
             "an interrupt endpoint, or an isochronous endpoint outside alternate setting 0, "
             "has a wMaxPacketSize above 0",
             "USB 2.0 §9.6.6"},
    RuleInfo{Rule::EndpointIsochronousDefaultSetting, "endpoint.isochronous-default-setting", E,
             "an isochronous endpoint of alternate setting 0 has wMaxPacketSize 0",
             "USB 2.0 §5.6.3"},
    RuleInfo{Rule::EndpointInterval, "endpoint.interval", E,
             "bInterval is in range for the transfer type at the speed: 1..255 for full- and "
             "low-speed interrupt endpoints, 1..16 for isochronous endpoints and for high-speed "
             "and SuperSpeed interrupt endpoints",
             "USB 2.0 §9.6.6; USB 3.2 §9.6.6"},
    RuleInfo{Rule::EndpointLowSpeedInterval, "endpoint.low-speed-interval", W,
             "a low-speed interrupt endpoint asks to be polled every 10 ms or less often",
             "USB 2.0 §5.7.4"},
    RuleInfo{Rule::CompanionMissing, "ss-companion.missing", E,
             "every endpoint of a SuperSpeed configuration is followed at once by its SuperSpeed "
             "endpoint companion",
             "USB 3.2 §9.6.7"},
    RuleInfo{Rule::CompanionMaxBurst, "ss-companion.max-burst", E,
             "bMaxBurst is at most 15, and 0 for a control endpoint", "USB 3.2 §9.6.7"},
    RuleInfo{Rule::CompanionAttributes, "ss-companion.attributes", E,
             "bmAttributes is 0 for control and interrupt endpoints, MaxStreams at most 16 for "
             "bulk endpoints, Mult at most 2 for isochronous endpoints, reserved bits clear",
             "USB 3.2 §9.6.7"},
    RuleInfo{Rule::CompanionBytesPerInterval, "ss-companion.bytes-per-interval", E,
             "wBytesPerInterval of a periodic endpoint is at most (bMaxBurst + 1) x (Mult + 1) x "
             "wMaxPacketSize",
             "USB 3.2 §9.6.7"},
    RuleInfo{Rule::CompanionZeroBytesPerInterval, "ss-companion.zero-bytes-per-interval", W,
             "wBytesPerInterval of a periodic endpoint with a nonzero wMaxPacketSize is not 0: a "
             "host reserves no bandwidth for it (Linux raises it to the most the endpoint moves)",
             "USB 3.2 §9.6.7"},
    RuleInfo{Rule::CompanionMisplaced, "ss-companion.misplaced", W,
             "a SuperSpeed endpoint companion directly follows an endpoint descriptor, and only "
             "in a configuration for SuperSpeed",
             "USB 3.2 §9.6.7"},
    RuleInfo{Rule::IsocCompanionMissing, "ssp-isoc-companion.missing", E,
             "an isochronous endpoint whose companion announces a SuperSpeedPlus isochronous "
             "endpoint companion is followed by one",
             "USB 3.2 §9.6.8"},
    RuleInfo{Rule::IadRange, "iad.range", E,
             "an interface association covers at least one interface, only interfaces the "
             "configuration has, and none that another association covers",
             "USB 3.2 §9.6.4"},
    RuleInfo{Rule::IadPosition, "iad.position", W,
             "an interface association stands directly before the first interface it covers",
             "USB 3.2 §9.6.4"},
    RuleInfo{Rule::IadDeviceClass, "iad.device-class", W,
             "a device that uses interface associations has the device class triple "
             "0xEF/0x02/0x01",
             "USB IAD ECN"},
    RuleInfo{Rule::IadTooMany, "iad.too-many", W,
             "a configuration has at most 16 interface associations, the number Linux keeps",
             "Linux usbcore"},
    RuleInfo{Rule::StringIndex, "string.index", E,
             "every non-zero string index of the device, configuration, interface and interface "
             "association descriptors names a string the device has (when the strings were read)",
             "USB 2.0 §9.6.7"},
    RuleInfo{
        Rule::StringLength, "string.length", E,
        "a string descriptor has type 0x03 and an even bLength of at least 2 (from a device: also "
        "an answer of bLength 1, or 0 with a type, which the string request refuses)",
        "USB 2.0 §9.6.7"},
    RuleInfo{Rule::StringLanguageList, "string.language-list", E,
             "string descriptor 0 exists when strings are named, and lists at least one language "
             "ID, each non-zero, in an even bLength",
             "USB 2.0 §9.6.7"},
    RuleInfo{Rule::HidDescriptor, "hid.descriptor", E,
             "a HID interface has a HID descriptor whose bLength is 6 + 3 x bNumDescriptors, that "
             "lists at least one descriptor, the first a report descriptor of non-zero length",
             "HID 1.11 §6.2.1"},
    RuleInfo{Rule::HidPosition, "hid.position", W,
             "the HID descriptor stands between the interface and its endpoint descriptors",
             "HID 1.11 §7.1"},
    RuleInfo{Rule::HidInterruptIn, "hid.interrupt-in", E,
             "a HID interface has an interrupt IN endpoint", "HID 1.11 §4.4"},
    RuleInfo{Rule::CdcHeader, "cdc.header", E,
             "the functional descriptors of a communications interface start with a header "
             "functional descriptor of at least 5 bytes",
             "CDC 1.2 §5.2.3.1"},
    RuleInfo{Rule::CdcUnion, "cdc.union", E,
             "a union functional descriptor has at least 5 bytes and names only interfaces the "
             "configuration has",
             "CDC 1.2 §5.2.3.2"},
    RuleInfo{Rule::AudioHeaderTotalLength, "audio.header-total-length", E,
             "wTotalLength of an Audio Control interface header equals the bytes of the header "
             "and the class-specific descriptors after it",
             "UAC 1.0 §4.3.2; UAC 2.0 §4.7.2"},
    RuleInfo{Rule::AudioInterfaceCollection, "audio.interface-collection", E,
             "an Audio 1.0 header's bLength is 8 + bInCollection and each interface it lists is "
             "an Audio or MIDI Streaming interface of the configuration",
             "UAC 1.0 §4.3.2"},
    RuleInfo{Rule::EntityId, "entity.id", E,
             "every terminal, unit, clock and power domain of a Video or Audio Control interface "
             "has an ID that is not 0 and that no other entity of the interface has",
             "UVC 1.5 §3.7.2; UAC 1.0 §4.3.2; UAC 2.0 §4.7.2; UAC 3.0 §4.5.2"},
    RuleInfo{Rule::EntitySource, "entity.source", E,
             "every bSourceID, baSourceID, bCSourceID, baCSourceID, bCSourceInID, bCSourceOutID "
             "and baEntityID of a Video or Audio Control interface names an entity of that "
             "interface",
             "UVC 1.5 §3.7.2; UAC 1.0 §4.3.2; UAC 2.0 §4.7.2; UAC 3.0 §4.5.2"},
    RuleInfo{Rule::EntityTerminalLink, "entity.terminal-link", E,
             "the bTerminalLink of a Video or Audio Streaming interface names a terminal of a "
             "control interface of its class in the configuration",
             "UVC 1.5 §3.9.2.1; UAC 1.0 §4.5.2; UAC 2.0 §4.9.2; UAC 3.0 §4.7.2"},
    RuleInfo{Rule::VideoNumFormats, "video.num-formats", E,
             "bNumFormats of a Video Streaming input or output header equals the format "
             "descriptors that follow it in its interface",
             "UVC 1.5 §3.9.2.1; UVC 1.5 §3.9.2.2"},
    RuleInfo{Rule::VideoNumFrames, "video.num-frames", E,
             "bNumFrameDescriptors of a video format equals the frame descriptors that follow it "
             "before the next format",
             "UVC 1.5 §3.9.2.3"},
    RuleInfo{Rule::VideoFrameIntervals, "video.frame-intervals", E,
             "a video frame descriptor ends with the interval table its bFrameIntervalType "
             "announces: that many discrete intervals, or for 0 a minimum, a maximum no smaller "
             "and a step that is not 0 when they differ",
             "UVC 1.5 §3.9.2.4"},
    RuleInfo{Rule::HidCollections, "hid.collections", E,
             "in a HID report descriptor every End Collection closes an open Collection, every "
             "Collection is closed by the end, and every Pop follows a Push",
             "HID 1.11 §6.2.2.4; HID 1.11 §6.2.2.7"},
    RuleInfo{Rule::HidReportSize, "hid.report-size", W,
             "Report Size is at most 256 bits and Report Count at most 12288, and the fields of "
             "each report (Report Size x Report Count of its Input, Output or Feature items, by "
             "Report ID) fit in 16383 bytes, the limits Linux accepts",
             "HID 1.11 §6.2.2.7; Linux hid-core"},
    RuleInfo{Rule::HidLogicalRange, "hid.logical-range", E,
             "at each Input, Output and Feature item Logical Minimum is not above Logical "
             "Maximum (the maximum read as unsigned when the minimum is not negative, as Linux "
             "reads it)",
             "HID 1.11 §6.2.2.7"},
    RuleInfo{Rule::HidGlobalsInForce, "hid.globals-in-force", E,
             "every Input, Output and Feature item has a Report Size and a Report Count in force, "
             "and one that is not constant a Usage Page (or 32-bit usages)",
             "HID 1.11 §6.2.2; HID 1.11 §6.2.2.7"},
    RuleInfo{Rule::BosTotalLength, "bos.total-length", E,
             "wTotalLength of the BOS descriptor equals the bytes of the BOS descriptor and its "
             "capabilities",
             "USB 3.2 §9.6.2"},
    RuleInfo{Rule::BosCapabilityCount, "bos.capability-count", E,
             "bNumDeviceCaps equals the device capability descriptors that follow",
             "USB 3.2 §9.6.2"},
    RuleInfo{Rule::BosCapability, "bos.capability", E,
             "each device capability has type 0x10 and at least the size of its capability type",
             "USB 3.2 §9.6.2"},
    RuleInfo{Rule::BosRequiredCapability, "bos.required-capability", E,
             "a SuperSpeed device has the USB 2.0 extension and the SuperSpeed USB capabilities, "
             "a SuperSpeedPlus device the SuperSpeedPlus capability",
             "USB 3.2 §9.6.2"},
    RuleInfo{Rule::BosMissing, "bos.missing", E,
             "a device whose bcdUSB is at least 0x0201 has a BOS descriptor", "USB 3.2 §9.6.2"},
    RuleInfo{Rule::BosUnexpected, "bos.unexpected", W,
             "a device with a BOS descriptor has a bcdUSB of at least 0x0201, or hosts never ask "
             "for it",
             "USB 3.2 §9.6.2"},
    RuleInfo{Rule::HubLength, "hub.length", E,
             "bLength of a hub descriptor matches bNbrPorts: 7 bytes, DeviceRemovable (a bit for "
             "each port and bit 0) and PortPwrCtrlMask (a bit for each port, or as wide as "
             "DeviceRemovable), in whole bytes; 12 bytes for a SuperSpeed hub",
             "USB 2.0 §11.23.2.1; USB 3.2 §10.15.2.1"},
    RuleInfo{Rule::HubCharacteristics, "hub.characteristics", E,
             "the reserved bits of wHubCharacteristics are clear: bits 15..8 of a USB 2.0 hub, "
             "bits 15..5 of a SuperSpeed hub",
             "USB 2.0 §11.23.2.1; USB 3.2 §10.15.2.1"},
    RuleInfo{Rule::HubPowerOnTime, "hub.power-on-time", W,
             "a hub that switches port power (ganged or per port) gives a bPwrOn2PwrGood above 0: "
             "a host waits that long before it uses a port it has powered",
             "USB 2.0 §11.23.2.1; USB 3.2 §10.15.2.1"},
    RuleInfo{Rule::HubSuperSpeed, "hub.superspeed", E,
             "a hub at SuperSpeed has the SuperSpeed hub descriptor (type 0x2A) and a hub below "
             "it the USB 2.0 one (0x29); a SuperSpeed hub has at most 15 ports and a "
             "bHubHdrDecLat of at most 4 (0.4 us)",
             "USB 3.2 §10.15.2.1; USB 2.0 §11.23.2.1"},
    RuleInfo{Rule::NoAccess, "check.no-access", N,
             "a request the platform refused for want of access to the device (no fault of the "
             "device): what it would have read is not checked",
             "USB 2.0 §9.4.3"},
    RuleInfo{Rule::ReportError, "report.error", E,
             "the device's report (default or extended) marks no descriptor ERROR that no other "
             "rule finds: each such line is a finding with the report's words",
             "USB 2.0 §9.5"},
};

constexpr bool rowsInOrder() {
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        if (static_cast<std::size_t>(kRules[i].rule) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInOrder(), "one row per rule, in the order of the enumeration");
static_assert(kRules.size() == static_cast<std::size_t>(Rule::ReportError) + 1);

}  // namespace

std::span<const RuleInfo> allRules() {
    return kRules;
}

const RuleInfo& ruleInfo(Rule rule) {
    return kRules[static_cast<std::size_t>(rule)];
}

std::optional<Rule> ruleById(std::string_view id) {
    for (const RuleInfo& info : kRules) {
        if (info.id == id) {
            return info.rule;
        }
    }
    return std::nullopt;
}

std::string_view severityName(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            return "note";
    }
    return "note";
}

}  // namespace kavrolen::check
