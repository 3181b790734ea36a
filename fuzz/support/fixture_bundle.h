// SPDX-License-Identifier: Apache-2.0
// A fixture and the descriptor files it may refer to, as one fuzz input: the
// fixture's JSON text, then, after a NUL byte, NAME NUL CONTENT NUL ... (a
// file system of its own in memory, with the rules of a fixture's folder: no
// absolute name, none that leads out of it).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "usb/sim/simulated_stack.h"

namespace kavrolen::fuzz {

class FixtureBundle {
public:
    explicit FixtureBundle(std::string_view input) {
        const std::size_t end = input.find('\0');
        text_ = input.substr(0, end);
        if (end == std::string_view::npos) {
            return;
        }
        std::string_view rest = input.substr(end + 1);
        while (!rest.empty()) {
            const std::size_t nameEnd = rest.find('\0');
            const std::string name(rest.substr(0, nameEnd));
            rest =
                nameEnd == std::string_view::npos ? std::string_view() : rest.substr(nameEnd + 1);
            const std::size_t contentEnd = rest.find('\0');
            files_[name] = std::string(rest.substr(0, contentEnd));
            rest = contentEnd == std::string_view::npos ? std::string_view()
                                                        : rest.substr(contentEnd + 1);
        }
    }

    // The fixture's text (a view into the input).
    std::string_view text() const { return text_; }

    // Reads the files of the bundle as a fixture's folder would be read.
    sim::FixtureFileReader reader() const {
        return [this](const std::string& reference, std::string& content, std::string& error) {
            if (!sim::checkDescriptorFileName(reference, error)) {
                return false;
            }
            const auto found = files_.find(reference);
            if (found == files_.end()) {
                error = "cannot read " + reference + ": No such file or directory";
                return false;
            }
            content = found->second;
            return true;
        };
    }

private:
    std::string_view text_;
    std::map<std::string, std::string> files_;
};

}  // namespace kavrolen::fuzz
