# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Windows with Debian's MinGW-w64 GCC in its POSIX
# thread model (g++-mingw-w64-x86-64-posix). GCC 12's win32 thread model has
# no std::thread, std::mutex or std::condition_variable, which the seam and
# the backends use; the POSIX model has them through winpthreads, which is
# linked statically like the C++ runtime, so kavrolen-cli.exe needs no DLL
# beyond those of Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAVROLEN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAVROLEN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVROLEN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVROLEN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAVROLEN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One static executable: the C++ runtime, libgcc and winpthreads inside. No
# link time in the PE header, so the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
