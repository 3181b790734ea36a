# SPDX-License-Identifier: Apache-2.0
# Checks every #include of the sources under SOURCE_DIR against the layer
# rules in RULES (src/layers.txt): a file may include the headers of its own
# layer, of the layers its rule names, and single headers its rule names.
# Then checks that the files form no include cycle: a header and the sources
# beside it named alike are one component ("app/include/app/main_view.h" and
# "app/main_view.cpp" are "app/main_view"), a component depends on every
# component whose header one of its files includes, and no component may
# depend on itself through others. Prints every offending line and every
# cycle, and fails when there is one.
#
#   cmake -DSOURCE_DIR=src -DRULES=src/layers.txt -P check_layers.cmake

cmake_minimum_required(VERSION 3.25)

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

# The component of a file: its path with the folders up to an include/ folder
# taken out and without its extension, which is how its header is included
# ("usb/seam/include/usb/seam/x.h" and "usb/seam/x.cpp" -> "usb/seam/x").
function(component_of path out)
    string(REGEX REPLACE "^.*/include/" "" path "${path}")
    string(REGEX REPLACE "\\.[^./]*$" "" path "${path}")
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
set(components "")
foreach(source IN LISTS sources)
    component_of("${source}" component)
    list(APPEND components "${component}")
endforeach()
list(REMOVE_DUPLICATES components)

set(offences 0)
foreach(source IN LISTS sources)
    component_of("${source}" from)
    layer_of("${source}" own)
    if(own STREQUAL "")
        message("${source}: in no layer of ${RULES}")
        math(EXPR offences "${offences} + 1")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
        component_of("${header}" to)
        if(NOT to STREQUAL from AND to IN_LIST components)
            list(APPEND depends_${from} "${to}")
            if(NOT DEFINED via_${from}__${to})
                set(via_${from}__${to} "${source}")
            endif()
        endif()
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

# Include cycles. Components that depend on no component left are taken out
# until none is; what is left lies on a cycle or leads to one. A walk from the
# first of them along dependencies that stay among them meets a component
# twice: that loop is reported and its closing dependency set aside, so that
# the next walk finds the next loop, until no component is left.
macro(take_out_components_without_dependencies)
    set(taken TRUE)
    while(taken)
        set(taken FALSE)
        foreach(component IN LISTS left)
            set(leads_on FALSE)
            foreach(to IN LISTS depends_${component})
                if(to IN_LIST left)
                    set(leads_on TRUE)
                    break()
                endif()
            endforeach()
            if(NOT leads_on)
                list(REMOVE_ITEM left "${component}")
                set(taken TRUE)
            endif()
        endforeach()
    endwhile()
endmacro()

set(left ${components})
set(cycles 0)
take_out_components_without_dependencies()
while(left)
    list(GET left 0 at)
    set(path "")
    while(NOT at IN_LIST path)
        list(APPEND path "${at}")
        foreach(to IN LISTS depends_${at})
            if(to IN_LIST left)
                set(at "${to}")
                break()
            endif()
        endforeach()
    endwhile()
    list(FIND path "${at}" first)
    list(SUBLIST path ${first} -1 loop)
    list(APPEND loop "${at}")
    string(REPLACE ";" " -> " shown "${loop}")
    message("include cycle: ${shown}")
    set(from "")
    foreach(to IN LISTS loop)
        if(from)
            message("    ${via_${from}__${to}} includes the header of ${to}")
        endif()
        set(from "${to}")
    endforeach()
    math(EXPR cycles "${cycles} + 1")
    list(GET path -1 closing)
    list(REMOVE_ITEM depends_${closing} "${at}")
    take_out_components_without_dependencies()
endwhile()

if(offences GREATER 0 OR cycles GREATER 0)
    message(FATAL_ERROR "${offences} include(s) break the layer rules of ${RULES}; "
                        "${cycles} include cycle(s)")
endif()
list(LENGTH sources count)
message("${count} files follow the layer rules and form no include cycle")
