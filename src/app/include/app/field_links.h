// SPDX-License-Identifier: Apache-2.0
// The links between the report pane's decoded rows and the bytes of its hex
// dumps: for the field under the cursor, the row that shows it and the bytes
// of its descriptor's dump that hold it. Made from the descriptor model of
// the report shown; positions are those of the pane's text, which holds the
// report without its CRs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "descriptors/descriptor_model.h"

namespace kavrolen::app {

// A span of the pane's text: [begin, end).
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct FieldLink {
    const descriptors::Buffer* buffer = nullptr;
    const descriptors::Field* field = nullptr;
    // The field's row and the lines that explain it.
    TextSpan row;
    // Each byte of the field in its descriptor's hex dump ("0xNN"); none
    // when the block shows no dump or the field has no bytes.
    std::vector<TextSpan> bytes;
};

class FieldLinks {
public:
    FieldLinks() = default;
    // `model` was made with `reportText` (CR LF line breaks); the links
    // refer to the model, which must outlive them.
    FieldLinks(const descriptors::DeviceModel& model, const std::u16string& reportText);

    // The field whose row or one of whose dump bytes holds `position`, or null.
    const FieldLink* at(std::size_t position) const;
    const std::vector<FieldLink>& links() const { return links_; }
    bool empty() const { return links_.empty(); }

private:
    std::vector<FieldLink> links_;
};

}  // namespace kavrolen::app
