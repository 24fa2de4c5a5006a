# Helpers shared by every folder.
#
# A folder builds at most two static libraries: its logic (Qt Core and Network only, never
# Widgets) and its windows. scriptorelia_core gathers every logic library, scriptorelia_ui every
# window library; tests and executables link those libraries, so nothing is compiled twice.
#
# Each folder's files see only the headers of their own folder and of the layers below it
# (cmake/Layers.cmake): a target of a folder includes from that folder's include root, a folder
# in the build tree with a link to each folder it may reach, so a wrong include fails to
# compile. A target may link only targets of the folders it may reach.

set(SC_WARNINGS -Wall -Wextra -Wno-unused-parameter)
set_property(GLOBAL PROPERTY SC_LOGIC_LIBRARIES_P "")
set_property(GLOBAL PROPERTY SC_UI_LIBRARIES_P "")
set_property(GLOBAL PROPERTY SC_LAYER_TARGETS_P "")

include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)
sc_layers_load(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# _sc_link_folder(source link out): makes `link` name the folder `source`; `out` is TRUE when it
# does. A symbolic link where the system allows one, else (Windows without the right to make
# symbolic links) a directory junction.
function(_sc_link_folder source link out)
    if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} current)
        if(current STREQUAL source)
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        file(REMOVE ${link})
    elseif(IS_DIRECTORY ${link})
        if(NOT WIN32)
            message(FATAL_ERROR "${link} is a folder, not a link: remove ${PROJECT_BINARY_DIR}/layers "
                                "and configure again")
        endif()
        set(${out} TRUE PARENT_SCOPE) # a junction made by an earlier run
        return()
    endif()
    file(CREATE_LINK ${source} ${link} RESULT result SYMBOLIC)
    if(NOT result EQUAL 0 AND WIN32)
        file(TO_NATIVE_PATH ${source} nativeSource)
        file(TO_NATIVE_PATH ${link} nativeLink)
        execute_process(COMMAND cmd /c mklink /J ${nativeLink} ${nativeSource}
                        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(result EQUAL 0)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# _sc_layer_root(folder out): the include root of a declared folder, made once per configure.
# Where no link can be made it is the top of the tree, and only the layer check test guards.
function(_sc_layer_root folder out)
    string(REPLACE "/" "_" key ${folder})
    get_property(root GLOBAL PROPERTY SC_LAYER_ROOT_${key})
    if(root)
        set(${out} ${root} PARENT_SCOPE)
        return()
    endif()
    set(root ${PROJECT_BINARY_DIR}/layers/${key})
    sc_layer_reachable(${folder} reachable)
    # Links left by an earlier layer list that no longer holds are taken away (never looking
    # inside a link: that is the source tree).
    set(parents "")
    foreach(declared IN LISTS SC_LAYER_FOLDERS)
        get_filename_component(parent ${declared} DIRECTORY)
        if(parent)
            list(APPEND parents ${root}/${parent}/*)
        endif()
    endforeach()
    file(GLOB entries LIST_DIRECTORIES true ${root}/* ${parents})
    foreach(entry IN LISTS entries)
        file(RELATIVE_PATH name ${root} ${entry})
        if(IS_SYMLINK ${entry} AND NOT name IN_LIST reachable)
            file(REMOVE ${entry})
        endif()
    endforeach()
    foreach(reached IN LISTS reachable)
        get_filename_component(parent ${root}/${reached} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        _sc_link_folder(${PROJECT_SOURCE_DIR}/${reached} ${root}/${reached} linked)
        if(NOT linked)
            message(WARNING "No link can be made in ${root}: the folder ${folder} includes from the "
                            "top of the tree, and only the layer check test keeps its includes in order")
            set(root ${PROJECT_SOURCE_DIR})
            break()
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY SC_LAYER_ROOT_${key} ${root})
    set(${out} ${root} PARENT_SCOPE)
endfunction()

# sc_layer_target(target [PRIVATE|PUBLIC]): gives a target of the current folder that folder's
# include root (PUBLIC unless told) and records it for the check of links.
function(sc_layer_target target)
    set(scope PUBLIC)
    if(ARGC GREATER 1)
        set(scope ${ARGV1})
    endif()
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    sc_layer_folder_of("${path}" folder)
    if(folder STREQUAL "" OR folder IN_LIST SC_LAYER_FREE_FOLDERS)
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: a folder that cmake/Layers.cmake does not declare")
    endif()
    _sc_layer_root(${folder} root)
    target_include_directories(${target} ${scope} ${root})
    set_property(TARGET ${target} PROPERTY SC_LAYER_FOLDER ${folder})
    set_property(GLOBAL APPEND PROPERTY SC_LAYER_TARGETS_P ${target})
endfunction()

# sc_check_layer_links(): fails the configure when a target links a target of a folder that its
# own may not reach (whose headers it would then see).
function(sc_check_layer_links)
    get_property(targets GLOBAL PROPERTY SC_LAYER_TARGETS_P)
    set(wrong "")
    foreach(target IN LISTS targets)
        get_target_property(from ${target} SC_LAYER_FOLDER)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(links ${target} LINK_LIBRARIES)
        endif()
        set(seen "")
        while(links)
            list(POP_FRONT links link)
            if(NOT TARGET ${link} OR link IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${link})
            get_target_property(to ${link} SC_LAYER_FOLDER)
            get_target_property(linkType ${link} TYPE)
            if(NOT to AND linkType STREQUAL "INTERFACE_LIBRARY")
                # a group such as scriptorelia_core: its members count as linked
                get_target_property(members ${link} INTERFACE_LINK_LIBRARIES)
                if(members)
                    list(APPEND links ${members})
                endif()
            elseif(to)
                sc_layer_reach(${from} ${to} reason)
                if(NOT reason STREQUAL "")
                    string(APPEND wrong "\n  ${target} (${from}) links ${link} (${to}): ${reason}")
                endif()
            endif()
        endwhile()
    endforeach()
    if(wrong)
        message(FATAL_ERROR "Links that cross the layers:${wrong}")
    endif()
endfunction()

function(_sc_library name kind)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    sc_layer_target(${name})
    target_compile_options(${name} PRIVATE ${SC_WARNINGS})
    if(kind STREQUAL "logic")
        target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Network ${A_DEPS})
        set_property(GLOBAL APPEND PROPERTY SC_LOGIC_LIBRARIES_P ${name})
    else()
        target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${A_DEPS})
        set_property(GLOBAL APPEND PROPERTY SC_UI_LIBRARIES_P ${name})
    endif()
endfunction()

# sc_logic_library(name SOURCES ... DEPS ...): code without any QtWidgets include.
function(sc_logic_library name)
    _sc_library(${name} logic ${ARGN})
endfunction()

# sc_ui_library(name SOURCES ... DEPS ...): windows and controls.
function(sc_ui_library name)
    _sc_library(${name} ui ${ARGN})
endfunction()

# sc_add_test(name SOURCES ... LIBS ... [TIMEOUT s] [LABELS ...]): one Qt Test executable, run
# by ctest under the offscreen platform.
function(sc_add_test name)
    cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE ${SC_WARNINGS})
    target_link_libraries(${name} PRIVATE Qt6::Test sc_testsupport ${A_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${A_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SC_SOURCE_DIR=${PROJECT_SOURCE_DIR};SC_BINARY_DIR=${PROJECT_BINARY_DIR};SC_TOOL=$<TARGET_FILE:scriptorelia-tool>"
        LABELS "${A_LABELS}")
endfunction()

# sc_add_folders(a b ...): adds each subfolder that has a CMakeLists.txt.
macro(sc_add_folders)
    foreach(_sc_dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_sc_dir}/CMakeLists.txt)
            add_subdirectory(${_sc_dir})
        endif()
    endforeach()
endmacro()
