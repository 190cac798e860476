# How the folders become targets, and how the build keeps the layers apart.
#
# Every folder is one target, and its files include each other's headers as "folder/Name.h".
# A target offers its users only the headers it names as public, under its folder's name, in
# a folder of forwarding headers of its own; nothing else of the source tree is on any include
# path. A folder therefore sees exactly the folders of the targets it links, so that a core
# folder that includes app/ (or a header another folder keeps to itself) fails to build.

# The warnings every target of the project is built with; RELAY_WERROR makes them errors, as
# the CI build has them.
add_library(relay_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(relay_warnings INTERFACE -Wall -Wextra
        $<$<BOOL:${RELAY_WERROR}>:-Werror>)
elseif(MSVC)
    target_compile_options(relay_warnings INTERFACE /W4 $<$<BOOL:${RELAY_WERROR}>:/WX>)
endif()

# Writes `stage`/`folder`/`header`, which includes the real header by its full path.
function(_relay_forward stage folder header)
    set(forwarder ${stage}/${folder}/${header})
    set(content "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n")
    if(EXISTS ${forwarder})
        file(READ ${forwarder} old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE ${forwarder} "${content}")
endfunction()

# relay_headers(target [PUBLIC header...])
# Every header of the current folder is visible to the target's own files; those listed as
# PUBLIC are visible to the targets that link it as well.
function(relay_headers target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PUBLIC")
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(own ${CMAKE_BINARY_DIR}/include/${target}/own)
    set(offered ${CMAKE_BINARY_DIR}/include/${target}/offered)
    file(GLOB headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(header IN LISTS headers)
        _relay_forward(${own} ${folder} ${header})
    endforeach()
    foreach(header IN LISTS ARG_PUBLIC)
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
            message(FATAL_ERROR "${folder}/${header}: offered by ${target}, but not there")
        endif()
        _relay_forward(${offered} ${folder} ${header})
    endforeach()
    # A header no longer offered is taken away.
    file(GLOB stale RELATIVE ${offered}/${folder} ${offered}/${folder}/*.h)
    foreach(header IN LISTS stale)
        if(NOT header IN_LIST ARG_PUBLIC)
            file(REMOVE ${offered}/${folder}/${header})
        endif()
    endforeach()
    target_include_directories(${target} PRIVATE ${own})
    if(ARG_PUBLIC)
        target_include_directories(${target} INTERFACE ${offered})
    endif()
    target_link_libraries(${target} PRIVATE relay_warnings)
endfunction()
