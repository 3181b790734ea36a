// SPDX-License-Identifier: Apache-2.0
#include "report/device_report.h"

#include <algorithm>
#include <cstdio>

#include "base/build_info.h"
#include "base/report_clock.h"
#include "base/utf_text.h"
#include "report/connection_information.h"
#include "report/descriptor_walker.h"
#include "report/hub_descriptors.h"
#include "report/report_format.h"
#include "report/string_section.h"

namespace kavrolen {
namespace {

// The hub driver's USB_DEVICE_SPEED for a high-speed device.
constexpr std::uint8_t kSpeedHigh = 2;

// The lines that stand for a buffer whose request failed, with its error
// code; the report follows each with an empty line.
constexpr std::u16string_view kQualifierUnavailable =
    u"Device Qualifier Descriptor is not available. Error code: 0x%08X";
constexpr std::u16string_view kConfigurationUnavailable =
    u"Configuration descriptor and all subsequent descriptors are not available. Error code: "
    u"0x%08X";
constexpr std::u16string_view kBosUnavailable =
    u"BOS descriptor is not available. Error code: 0x%08X";
constexpr std::u16string_view kHubUnavailable =
    u"Hub descriptor is not available. Error code: 0x%08X";

void printUnavailable(ReportWriter& writer, std::u16string_view line, std::uint32_t status) {
    appendFormat(writer, line, status);
    writer.ReportText += u"\r\n\r\n";
}

// A buffer whose request failed, for a comparison: no bytes, and the
// report's line with the error code in their place.
void addUnavailable(descriptors::DeviceModel& model, descriptors::BufferKind kind,
                    std::size_t index, std::u16string_view line, std::uint32_t status) {
    descriptors::Buffer buffer;
    buffer.kind = kind;
    buffer.index = index;
    buffer.errors.push_back({formatText(line, status), 0});
    model.buffers.push_back(std::move(buffer));
}

// A fixed-size descriptor is walked over its own bLength, but never beyond the
// bytes held; an empty walk still titles its dump by the held type byte.
template <std::size_t N>
void walkHeld(ReportWriter& writer, const std::array<std::uint8_t, N>& held,
              const StringList& strings) {
    walkDescriptors(writer, ByteView(held.data(), held.size()), held[0], strings);
}

// The BOS set (USB 3.2 §9.6.2), walked after the configurations as they are:
// its blocks, and its whole dump after theirs.
void printBos(ReportWriter& writer, const ConfigurationEntry& bos, const StringList& strings) {
    if (bos.status != 0) {
        printUnavailable(writer, kBosUnavailable, bos.status);
        return;
    }
    const ByteView data = bos.data ? ByteView(bos.data->data(), bos.data->size()) : ByteView();
    walkDescriptors(writer, data, bos.length, strings);
}

// The buffer the next lines of the report are about.
void walkBuffer(ReportWriter& writer, ReportBuffer buffer, std::size_t index = 0) {
    writer.walkedBuffer = buffer;
    writer.walkedIndex = index;
}

// The extended report's first block: where the hub or device is, and when the
// report was taken.
void printLocation(ReportWriter& writer, const NodeLocation& location) {
    std::u16string& out = writer.ReportText;
    out += u"Location:\r\n";
    out += u"Port path: " + utf8ToUtf16(location.portPath) + u"\r\n";
    out += utf8ToUtf16(busDeviceText(location.busNumber, location.deviceNumber)) + u"\r\n";
    out += u"Kernel name: " + (location.kernelName.empty() ? u"-" : location.kernelName) + u"\r\n";
    out += u"Speed: " + utf8ToUtf16(location.speed) + u"\r\n";
    out +=
        u"Drivers: " + (location.drivers.empty() ? u"-" : utf8ToUtf16(location.drivers)) + u"\r\n";
    out += u"Report taken: " + utf8ToUtf16(reportTimeText(location.takenAt)) + u"\r\n\r\n";
}

}  // namespace

std::string busDeviceText(std::optional<std::uint32_t> bus, std::optional<std::uint32_t> device) {
    const auto number = [](const std::optional<std::uint32_t>& n) {
        char digits[16];
        if (!n) {
            return std::string("---");
        }
        std::snprintf(digits, sizeof digits, "%03u", *n);
        return std::string(digits);
    };
    return "Bus " + number(bus) + " Device " + number(device);
}

std::vector<ReportError> reportErrors(const DeviceSnapshot& snapshot) {
    std::vector<ReportError> errors;
    for (const bool extended : {false, true}) {
        ReportWriter writer;
        writer.extendedReport = extended;
        (void)deviceReportText(writer, snapshot);
        for (ReportError& e : writer.errors) {
            const bool known = std::any_of(errors.begin(), errors.end(), [&](const ReportError& k) {
                return k.buffer == e.buffer && k.index == e.index && k.offset == e.offset &&
                       k.line == e.line;
            });
            if (!known) {
                errors.push_back(std::move(e));
            }
        }
    }
    return errors;
}

descriptors::DeviceModel deviceModel(const DeviceSnapshot& snapshot, bool extended,
                                     std::u16string* reportText) {
    descriptors::DeviceModel model;
    descriptors::FieldRecorder recorder(model);
    ReportWriter writer;
    writer.extendedReport = extended;
    writer.recorder = &recorder;
    std::u16string text = deviceReportText(writer, snapshot);
    if (reportText != nullptr) {
        *reportText = std::move(text);
    }
    return model;
}

descriptors::DeviceModel walkedBufferModel(ReportBuffer buffer, std::size_t index, ByteView held,
                                           std::size_t length, WalkClassState& state,
                                           descriptors::FieldRecorder::FieldFilter keep) {
    descriptors::DeviceModel model;
    descriptors::FieldRecorder recorder(model);
    if (keep != nullptr) {
        recorder.keepOnly(keep);
    }
    // Only the fields are wanted: no hex dumps, no ERROR lines kept, and the
    // text handed to a sink that drops it (the whole-buffer dump is then kept
    // as a view of the bytes, never written).
    struct DroppedText : ReportSink {
        void write(std::u16string_view) override {}
    } dropped;
    ReportWriter writer;
    writer.recorder = &recorder;
    writer.recordErrors = false;
    writer.hexDumpsEnabled = false;
    writer.sink = &dropped;
    writer.currentClass = state.classCode;
    writer.currentSubClass = state.subClass;
    writer.currentProtocol = state.protocol;
    writer.bcdADC = state.bcdADC;
    walkBuffer(writer, buffer, index);
    walkDescriptors(writer, held, length, {});
    state = {writer.currentClass, writer.currentSubClass, writer.currentProtocol, writer.bcdADC};
    return model;
}

descriptors::DescriptorSet descriptorSet(const DeviceSnapshot& snapshot) {
    descriptors::DescriptorSet set;
    set.model = deviceModel(snapshot, true);
    // The buffers whose request failed, which the walk leaves out, so that a
    // failed request differs from an answer and from another error code.
    using descriptors::BufferKind;
    if (snapshot.connection.Speed == kSpeedHigh && snapshot.qualifierStatus != 0) {
        addUnavailable(set.model, BufferKind::Qualifier, 0, kQualifierUnavailable,
                       snapshot.qualifierStatus);
    }
    const std::size_t numConfigurations = snapshot.deviceDescriptor[17];
    for (std::size_t i = 0; i < snapshot.configurations.size(); ++i) {
        if (const std::uint32_t status = snapshot.configurations[i].status; status != 0) {
            addUnavailable(set.model,
                           i < numConfigurations ? BufferKind::Configuration
                                                 : BufferKind::OtherSpeedConfiguration,
                           i < numConfigurations ? i : i - numConfigurations,
                           kConfigurationUnavailable, status);
        }
    }
    if (snapshot.bos && snapshot.bos->status != 0) {
        addUnavailable(set.model, BufferKind::Bos, 0, kBosUnavailable, snapshot.bos->status);
    }
    if (snapshot.hubDescriptor && snapshot.hubDescriptor->empty() &&
        snapshot.hubDescriptorStatus != 0) {
        addUnavailable(set.model, BufferKind::Hub, 0, kHubUnavailable,
                       snapshot.hubDescriptorStatus);
    }
    for (const StringDescriptorEntry& s : snapshot.strings) {
        set.strings.push_back({s.index, s.languageId, s.text});
    }
    return set;
}

std::u16string deviceReportText(ReportWriter& writer, const DeviceSnapshot& snapshot) {
    writer.reset();

    std::u16string text = u"Information for device ";
    text += snapshot.deviceLabel;
    text += u": \r\n";
    text += u"Version of Kavrolen: ";
    text += formatText(u"%d.%d", version::kMajor, version::kMinor);
    text += u" Date: ";
    text += build_stamp::kDate;
    text += u" Time: ";
    text += build_stamp::kTime;
    text += u"\r\n\r\n";

    const StringList& strings = snapshot.strings;
    if (writer.extendedReport && snapshot.location) {
        printLocation(writer, *snapshot.location);
    }
    if (writer.extendedReport) {
        writer.deviceVendorName = snapshot.vendorName;
        writer.deviceProductName = snapshot.productName;
        writer.hidReportDescriptors = &snapshot.hidReportDescriptors;
    }
    printConnectionInformation(
        writer, snapshot.connection,
        writer.extendedReport
            ? superSpeedPlusLinkRow(snapshot.linkSpeedKbps, snapshot.rxLanes, snapshot.txLanes)
            : std::u16string());
    walkBuffer(writer, ReportBuffer::Device);
    walkHeld(writer, snapshot.deviceDescriptor, strings);
    if (snapshot.connection.Speed == kSpeedHigh) {
        walkBuffer(writer, ReportBuffer::Qualifier);
        if (snapshot.qualifierStatus != 0) {
            printUnavailable(writer, kQualifierUnavailable, snapshot.qualifierStatus);
        } else {
            walkHeld(writer, snapshot.qualifierDescriptor, strings);
        }
    }
    const std::size_t numConfigurations = snapshot.deviceDescriptor[17];
    for (std::size_t i = 0; i < snapshot.configurations.size(); ++i) {
        const ConfigurationEntry& entry = snapshot.configurations[i];
        // The other speed configurations follow the device's own.
        if (i < numConfigurations) {
            walkBuffer(writer, ReportBuffer::Configuration, i);
        } else {
            walkBuffer(writer, ReportBuffer::OtherSpeedConfiguration, i - numConfigurations);
        }
        if (entry.status != 0) {
            printUnavailable(writer, kConfigurationUnavailable, entry.status);
            continue;
        }
        const ByteView data =
            entry.data ? ByteView(entry.data->data(), entry.data->size()) : ByteView();
        walkDescriptors(writer, data, entry.length, strings);
    }
    if (writer.extendedReport && snapshot.bos) {
        walkBuffer(writer, ReportBuffer::Bos);
        printBos(writer, *snapshot.bos, strings);
    }
    if (writer.extendedReport && snapshot.hubDescriptor) {
        const std::vector<std::uint8_t>& hub = *snapshot.hubDescriptor;
        if (hub.empty() && snapshot.hubDescriptorStatus != 0) {
            printUnavailable(writer, kHubUnavailable, snapshot.hubDescriptorStatus);
        } else if (hub.empty()) {
            writer.ReportText.append(
                u"Hub descriptor is not available: the platform does not tell it\r\n\r\n");
        } else {
            walkBuffer(writer, ReportBuffer::Hub);
            const std::size_t textStart = writer.ReportText.size();
            descriptors::FieldRecorder* const recorder = writer.recorder;
            if (recorder != nullptr) {
                recorder->beginBuffer(descriptors::BufferKind::Hub, 0, hub.data(), hub.size());
                recorder->beginDescriptor(hub.data(), writer.textPosition());
            }
            printHubDescriptor(writer, ByteView(hub.data(), hub.size()));
            if (recorder != nullptr) {
                recorder->endDescriptor(writer.ReportText, writer.handedOverUnits,
                                        writer.textPosition());
                recorder->endBuffer();
            }
            markErrorLines(writer, textStart, 0);
        }
    }
    if (writer.extendedReport) {
        // After the last buffer of the report.
        walkBuffer(writer, ReportBuffer::Strings);
        const std::size_t textStart = writer.ReportText.size();
        printStringSection(writer, strings);
        markErrorLines(writer, textStart, std::nullopt);
    }
    if (writer.recorder != nullptr) {
        writer.recorder->model().textBase = text.size();
    }
    text += writer.ReportText;
    text += writer.WholeDumpText;
    // The snapshot's report descriptors are not the writer's to keep.
    writer.hidReportDescriptors = nullptr;

    text += u"Connectionpath for device: \r\n\r\n";
    text += snapshot.hostControllerDescription;
    text += u"\r\n";
    text += snapshot.rootHubLabel;
    text += u"\r\n";
    for (const HubPathEntry& hub : snapshot.hubPath) {
        text += hub.description;
        text += u"\r\n";
    }
    text += snapshot.deviceLabel;

    return text;
}

}  // namespace kavrolen
