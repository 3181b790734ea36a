// SPDX-License-Identifier: Apache-2.0
// Rules of the items of HID report descriptors (HID 1.11 §6.2.2), read from
// the descriptor model: each item is a field named by its tag ("Report
// Size"), whose bytes are the item's data.
#include <map>
#include <tuple>

#include "checker/rule_context.h"

namespace kavrolen::check {
namespace {

using descriptors::Field;

// The limits Linux's HID core puts on a report descriptor (hid-core.c): a
// field of at most 256 bits, at most 12288 of them, and reports of at most
// 16384 bytes, one of them taken by the report ID.
constexpr std::uint64_t kMaxReportSize = 256;
constexpr std::uint64_t kMaxReportCount = 12288;
constexpr std::uint64_t kMaxReportBits = (16384 - 1) * 8;
constexpr std::uint64_t kConstantBit = 0x01;     // of Input, Output and Feature data
constexpr std::size_t kExtendedUsageLength = 4;  // a usage with its page in the high half

// An item's data as a signed number (HID 1.11 §6.2.2.7: two's complement of
// the bytes the item holds).
std::int64_t signedValue(const Field& f) {
    if (f.length == 0 || f.length >= 8) {
        return static_cast<std::int64_t>(f.value);
    }
    const unsigned bits = static_cast<unsigned>(f.length * 8);
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    return static_cast<std::int64_t>((f.value ^ sign)) - static_cast<std::int64_t>(sign);
}

// The global items in force (HID 1.11 §6.2.2.7), which Push and Pop keep.
struct Globals {
    const Field* usagePage = nullptr;
    const Field* logicalMinimum = nullptr;
    const Field* logicalMaximum = nullptr;
    const Field* reportSize = nullptr;
    const Field* reportCount = nullptr;
    std::uint64_t reportId = 0;
};

class ItemCheck {
public:
    ItemCheck(FindingSink& sink, const CheckedBuffer& buffer) : sink_(sink), buffer_(buffer) {}

    void item(const Field& f) {
        const std::u16string_view name = f.name;
        if (name == u"Collection") {
            open_.push_back(&f);
        } else if (name == u"End Collection") {
            if (open_.empty()) {
                add(Rule::HidCollections, f, "End Collection closes no open Collection");
            } else {
                open_.pop_back();
            }
        } else if (name == u"Push") {
            stack_.push_back(globals_);
        } else if (name == u"Pop") {
            if (stack_.empty()) {
                add(Rule::HidCollections, f, "Pop follows no Push");
            } else {
                globals_ = stack_.back();
                stack_.pop_back();
            }
        } else if (name == u"Usage Page") {
            globals_.usagePage = &f;
        } else if (name == u"Logical Minimum") {
            globals_.logicalMinimum = &f;
            rangeJudged_ = false;
        } else if (name == u"Logical Maximum") {
            globals_.logicalMaximum = &f;
            rangeJudged_ = false;
        } else if (name == u"Report Size") {
            globals_.reportSize = &f;
            limit(f, kMaxReportSize, " bits");
        } else if (name == u"Report Count") {
            globals_.reportCount = &f;
            limit(f, kMaxReportCount, "");
        } else if (name == u"Report ID") {
            globals_.reportId = f.value;
        } else if (name == u"Usage" || name == u"Usage Minimum" || name == u"Usage Maximum") {
            shortUsage_ = shortUsage_ || f.length < kExtendedUsageLength;
        } else if (name == u"Input" || name == u"Output" || name == u"Feature") {
            mainItem(f);
        }
    }

    void end() {
        for (const Field* collection : open_) {
            add(Rule::HidCollections, *collection,
                "Collection is not closed before the report descriptor ends");
        }
    }

private:
    void mainItem(const Field& f) {
        const Globals& g = globals_;
        const bool constant = (f.value & kConstantBit) != 0;
        const std::string what = fieldName(f);
        if (g.reportSize == nullptr || g.reportCount == nullptr) {
            add(Rule::HidGlobalsInForce, f,
                format("%s item with no %s in force", what.c_str(),
                       g.reportSize == nullptr && g.reportCount == nullptr
                           ? "Report Size and Report Count"
                       : g.reportSize == nullptr ? "Report Size"
                                                 : "Report Count"));
        }
        if (!constant && g.usagePage == nullptr && shortUsage_) {
            add(Rule::HidGlobalsInForce, f,
                format("%s item whose usages have no Usage Page in force", what.c_str()));
        }
        shortUsage_ = false;
        if (!rangeJudged_ && g.logicalMinimum != nullptr && g.logicalMaximum != nullptr) {
            rangeJudged_ = true;
            const std::int64_t minimum = signedValue(*g.logicalMinimum);
            const std::int64_t maximum = minimum >= 0
                                             ? static_cast<std::int64_t>(g.logicalMaximum->value)
                                             : signedValue(*g.logicalMaximum);
            if (minimum > maximum) {
                add(Rule::HidLogicalRange, f,
                    format("%s item with Logical Minimum %lld above Logical Maximum %lld",
                           what.c_str(), static_cast<long long>(minimum),
                           static_cast<long long>(maximum)));
            }
        }
        if (g.reportSize == nullptr || g.reportCount == nullptr) {
            return;
        }
        std::uint64_t& bits = reportBits_[{g.reportId, what}];
        const bool within = bits <= kMaxReportBits;
        bits += g.reportSize->value * g.reportCount->value;
        if (within && bits > kMaxReportBits) {
            add(Rule::HidReportSize, f,
                format("the %s report %llu grows to %llu bits here, more than %llu bytes",
                       what.c_str(), static_cast<unsigned long long>(g.reportId),
                       static_cast<unsigned long long>(bits),
                       static_cast<unsigned long long>(kMaxReportBits / 8)));
        }
    }

    // A Report Size or Report Count above what Linux takes.
    void limit(const Field& f, std::uint64_t most, const char* unit) {
        if (f.value > most) {
            add(Rule::HidReportSize, f,
                format("%s %llu is more than %llu%s", fieldName(f).c_str(),
                       static_cast<unsigned long long>(f.value),
                       static_cast<unsigned long long>(most), unit));
        }
    }

    // A finding at the item's prefix, the byte before its data (HID 1.11
    // §6.2.2.2: a short item's one-byte prefix).
    void add(Rule rule, const Field& f, std::string message) {
        sink_.add(rule, buffer_, 0, f.offset > 0 ? f.offset - 1 : 0, std::move(message));
    }

    FindingSink& sink_;
    const CheckedBuffer& buffer_;
    Globals globals_;
    std::vector<Globals> stack_;
    std::vector<const Field*> open_;
    bool shortUsage_ = false;   // a Usage without its page since the last main item
    bool rangeJudged_ = false;  // the logical range in force has been judged
    std::map<std::pair<std::uint64_t, std::string>, std::uint64_t> reportBits_;
};

}  // namespace

void checkHidReports(CheckState& state) {
    if (state.set.model == nullptr) {
        return;
    }
    for (const descriptors::Buffer& b : state.set.model->buffers) {
        if (b.kind != descriptors::BufferKind::HidReport || b.descriptors.empty()) {
            continue;
        }
        const CheckedBuffer buffer = checkedBufferOf(b, BufferKind::HidReport);
        ItemCheck check(state.sink, buffer);
        for (const Field& f : b.descriptors.front().fields) {
            check.item(f);
        }
        check.end();
    }
}

}  // namespace kavrolen::check
