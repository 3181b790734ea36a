# SPDX-License-Identifier: Apache-2.0
# Runs PROGRAM --version and fails unless it ends with 0, writes exactly the
# line EXPECTED on standard output and nothing on standard error. LAUNCHER,
# when given, runs the program (tests/windows/wine-run for a Windows build).
#
#   cmake -DPROGRAM=path -DEXPECTED="kavrolen-cli 1.34.0" [-DLAUNCHER=path] -P check_version_output.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${LAUNCHER} "${PROGRAM}" --version RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "${EXPECTED}\n" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --version: exit status ${status}, output '${out}', "
                        "errors '${err}'; expected the line '${EXPECTED}'")
endif()
message("${PROGRAM} --version: ${EXPECTED}")
