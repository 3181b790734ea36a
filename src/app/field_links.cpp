// SPDX-License-Identifier: Apache-2.0
#include "app/field_links.h"

#include <algorithm>

namespace kavrolen::app {
namespace {

// A hex dump's title line, and its lines of ten "0xNN " each.
constexpr std::size_t kDumpTitleUnits = 12;  // "Hex dump: \r\n"
constexpr std::size_t kBytesPerLine = 10;
constexpr std::size_t kUnitsPerByte = 5;  // "0xNN "
constexpr std::size_t kByteUnits = 4;     // "0xNN"

// Positions of the report text with its CRs removed, as the pane holds it.
class PaneOffsets {
public:
    explicit PaneOffsets(const std::u16string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r') {
                crs_.push_back(i);
            }
        }
    }
    std::size_t operator()(std::size_t reportPosition) const {
        const auto before = std::lower_bound(crs_.begin(), crs_.end(), reportPosition);
        return reportPosition - static_cast<std::size_t>(before - crs_.begin());
    }

private:
    std::vector<std::size_t> crs_;
};

}  // namespace

FieldLinks::FieldLinks(const descriptors::DeviceModel& model, const std::u16string& reportText) {
    const PaneOffsets pane(reportText);
    const std::size_t base = model.textBase;
    for (const descriptors::Buffer& buffer : model.buffers) {
        for (const descriptors::Descriptor& d : buffer.descriptors) {
            const bool dumped = d.dumpEnd > d.dumpBegin;
            // The dump shows the descriptor's bLength bytes, never more than the buffer holds.
            const std::size_t dumpedBytes =
                std::min(d.length, buffer.bytes.size() > d.offset ? buffer.bytes.size() - d.offset
                                                                  : std::size_t{0});
            for (const descriptors::Field& f : d.fields) {
                FieldLink link;
                link.buffer = &buffer;
                link.field = &f;
                link.row = {pane(base + f.labelBegin), pane(base + f.labelEnd)};
                for (std::size_t k = 0; dumped && k < f.length; ++k) {
                    if (f.offset + k < d.offset || f.offset + k - d.offset >= dumpedBytes) {
                        continue;  // a byte of another descriptor (a HID item's data is its own)
                    }
                    const std::size_t i = f.offset + k - d.offset;
                    const std::size_t at = base + d.dumpBegin + kDumpTitleUnits +
                                           i / kBytesPerLine * (kBytesPerLine * kUnitsPerByte + 2) +
                                           i % kBytesPerLine * kUnitsPerByte;
                    if (at + kByteUnits <= base + d.dumpEnd &&
                        at + kByteUnits <= reportText.size()) {
                        link.bytes.push_back({pane(at), pane(at) + kByteUnits});
                    }
                }
                links_.push_back(std::move(link));
            }
        }
    }
}

const FieldLink* FieldLinks::at(std::size_t position) const {
    for (const FieldLink& link : links_) {
        if (position >= link.row.begin && position < link.row.end) {
            return &link;
        }
    }
    for (const FieldLink& link : links_) {
        for (const TextSpan& byte : link.bytes) {
            if (position >= byte.begin && position < byte.end + 1) {
                return &link;
            }
        }
    }
    return nullptr;
}

}  // namespace kavrolen::app
