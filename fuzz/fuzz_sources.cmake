# SPDX-License-Identifier: Apache-2.0
# The fuzz targets (fuzz/fuzz_*.cpp, one program each) and the support code
# they share (fuzz/support), for the fuzz build and for the replay of their
# stored inputs in the test suite. The targets that read a generated sysfs
# tree need the Linux backend; without it they are left out.
file(GLOB KAVROLEN_FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
set(KAVROLEN_FUZZ_SUPPORT_SOURCES "")
if(TARGET kavrolen_usb_linux)
    file(GLOB KAVROLEN_FUZZ_SUPPORT_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_LIST_DIR}/support/*.cpp)
else()
    foreach(source ${KAVROLEN_FUZZ_TARGET_SOURCES})
        file(READ ${source} text)
        string(FIND "${text}" "support/fake_sysfs.h" uses)
        if(NOT uses EQUAL -1)
            list(REMOVE_ITEM KAVROLEN_FUZZ_TARGET_SOURCES ${source})
        endif()
    endforeach()
endif()
