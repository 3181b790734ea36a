# SPDX-License-Identifier: Apache-2.0
# Installs a file compressed as Debian wants manual pages and changelogs:
# gzip -9 without a name or time stamp in the header, so that the same input
# always gives the same bytes.
find_program(KAVROLEN_GZIP gzip REQUIRED)

# kavrolen_install_compressed(FILE DESTINATION COMPONENT [NAME name]):
# installs FILE (a path in the build or source tree) as DESTINATION/name.gz
# (name: FILE's own name unless given) in COMPONENT, made at build time.
function(kavrolen_install_compressed file destination component)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "NAME" "")
    if(NOT arg_NAME)
        get_filename_component(arg_NAME "${file}" NAME)
    endif()
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/compressed/${component}")
    set(compressed "${folder}/${arg_NAME}.gz")
    add_custom_command(
        OUTPUT "${compressed}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
        COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${folder}/${arg_NAME}"
        COMMAND ${KAVROLEN_GZIP} -9nf "${folder}/${arg_NAME}"
        DEPENDS "${file}"
        COMMENT "Compressing ${arg_NAME}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "kavrolen_compressed_${component}_${arg_NAME}" target)
    add_custom_target(${target} ALL DEPENDS "${compressed}")
    set_property(GLOBAL APPEND PROPERTY KAVROLEN_INSTALLED_TARGETS ${target})
    install(FILES "${compressed}" DESTINATION "${destination}" COMPONENT ${component})
endfunction()
