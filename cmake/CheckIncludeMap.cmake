# Compares which folders each folder's files include with the README's layout table, so that
# the table stays true: run as a test, `cmake -DSOURCE_DIR=<tree> -P CheckIncludeMap.cmake`.
#
# A table row reads "| `folder/` | target | uses | what |", where "uses" lists the folders the
# folder includes from ("—" for none); a row whose folder cell names more than one folder is
# not checked. A folder includes from another when one of its files has #include "other/...".

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR not given")
endif()

file(STRINGS ${SOURCE_DIR}/README.md lines ENCODING UTF-8)
set(checked 0)
set(problems "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^\\| `([a-z/]+)/` \\| [a-z]+ \\| ([^|]*) \\|")
        continue()
    endif()
    set(folder ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" listed)
    if(listed STREQUAL "—")
        set(listed "")
    endif()
    string(REPLACE "," ";" listed "${listed}")
    set(expected "")
    foreach(name IN LISTS listed)
        string(STRIP "${name}" name)
        list(APPEND expected ${name})
    endforeach()
    list(SORT expected)

    # Folders are included by their last name ("support/" for tests/support/).
    get_filename_component(own ${folder} NAME)
    file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    set(found "")
    foreach(file IN LISTS files)
        file(STRINGS ${file} includes REGEX "^#include \"[a-z]+/")
        foreach(include IN LISTS includes)
            string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" used "${include}")
            if(NOT used STREQUAL own)
                if(used STREQUAL "support")
                    set(used "tests/support")
                endif()
                list(APPEND found ${used})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES found)
    list(SORT found)

    if(NOT found STREQUAL expected)
        string(REPLACE ";" ", " found_text "${found}")
        string(REPLACE ";" ", " expected_text "${expected}")
        string(APPEND problems
            "  ${folder}/ includes from: ${found_text}; the README lists: ${expected_text}\n")
    endif()
    math(EXPR checked "${checked} + 1")
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "no rows found in the README's layout table")
endif()
if(problems)
    message(FATAL_ERROR "The include map differs from the README's layout table:\n${problems}")
endif()
message(STATUS "include map matches the README for ${checked} folders")
