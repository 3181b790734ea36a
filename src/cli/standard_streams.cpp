// SPDX-License-Identifier: Apache-2.0
#include "cli/standard_streams.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#endif

namespace kavrolen::cli {

void useBinaryStandardStreams() {
#if defined(_WIN32)
    (void)::_setmode(::_fileno(stdin), _O_BINARY);
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
    (void)::_setmode(::_fileno(stderr), _O_BINARY);
#endif
}

std::vector<std::string> programArguments(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i) {
            const int units = static_cast<int>(std::char_traits<wchar_t>::length(wide[i]));
            const int bytes =
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], units, nullptr, 0, nullptr, nullptr);
            std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
            if (bytes > 0) {
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], units, text.data(), bytes, nullptr,
                                      nullptr);
            }
            arguments.push_back(std::move(text));
        }
        ::LocalFree(wide);
        return arguments;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace kavrolen::cli
