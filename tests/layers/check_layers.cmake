# SPDX-License-Identifier: Apache-2.0
# Checks every #include of the sources under SOURCE_DIR against the layer
# rules in RULES (src/layers.txt): a file may include the headers of its own
# layer, of the layers its rule names, and single headers its rule names.
# Prints every offending line and fails when there is one.
#
#   cmake -DSOURCE_DIR=src -DRULES=src/layers.txt -P check_layers.cmake

if(NOT SOURCE_DIR OR NOT RULES)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=DIR -DRULES=FILE -P check_layers.cmake")
endif()

file(STRINGS "${RULES}" rule_lines)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(layers "")
foreach(line IN LISTS rule_lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields name folder)
    list(APPEND layers ${name})
    set(folder_${name} "${folder}")
    set(allowed_${name} ${fields})
endforeach()

# The layer whose folder is the longest prefix of PATH (a path relative to
# SOURCE_DIR, or an include path); empty when none is.
function(layer_of path out)
    set(best "")
    set(best_length 0)
    foreach(layer IN LISTS layers)
        set(folder "${folder_${layer}}/")
        string(LENGTH "${folder}" length)
        string(SUBSTRING "${path}/" 0 ${length} head)
        if(head STREQUAL folder AND length GREATER best_length)
            set(best ${layer})
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

# A source's own path inside its layer's folder, with include/ folders taken
# out, as it is included ("usb/seam/include/usb/seam/x.h" -> "usb/seam/x.h").
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(offences 0)
foreach(source IN LISTS sources)
    layer_of("${source}" own)
    if(own STREQUAL "")
        message("${source}: in no layer of ${RULES}")
        math(EXPR offences "${offences} + 1")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
        layer_of("${header}" target)
        if(target STREQUAL "" OR target STREQUAL own)
            continue()
        endif()
        list(FIND allowed_${own} ${target} layer_allowed)
        list(FIND allowed_${own} ${header} header_allowed)
        if(layer_allowed EQUAL -1 AND header_allowed EQUAL -1)
            message("${source}: the ${own} layer may not include ${header} (${target} layer)")
            math(EXPR offences "${offences} + 1")
        endif()
    endforeach()
endforeach()

if(offences GREATER 0)
    message(FATAL_ERROR "${offences} include(s) break the layer rules of ${RULES}")
endif()
list(LENGTH sources count)
message("${count} files follow the layer rules")
