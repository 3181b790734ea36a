// SPDX-License-Identifier: Apache-2.0
// File names as the program carries them (UTF-8 text, whatever the command
// line or a fixture gave) and as the file system takes them. On Windows the
// wide-character API is the only one that opens every name: a path made here
// from UTF-8 opens by its UTF-16 form, never through the ANSI code page. On
// Linux a name is its bytes, UTF-8 or not.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavrolen {

inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

// std::fopen of a UTF-8 name (_wfopen on Windows).
inline std::FILE* openFileUtf8(const std::string& utf8, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(pathFromUtf8(utf8).c_str(), wideMode.c_str());
#else
    return std::fopen(utf8.c_str(), mode);
#endif
}

}  // namespace kavrolen
