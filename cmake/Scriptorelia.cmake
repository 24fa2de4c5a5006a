# Helpers shared by every folder.
#
# A folder builds at most two static libraries: its logic (Qt Core and Network only, never
# Widgets) and its windows. scriptorelia_core gathers every logic library, scriptorelia_ui every
# window library; tests and executables link those libraries, so nothing is compiled twice.

set(SC_WARNINGS -Wall -Wextra -Wno-unused-parameter)
set_property(GLOBAL PROPERTY SC_LOGIC_LIBRARIES_P "")
set_property(GLOBAL PROPERTY SC_UI_LIBRARIES_P "")

function(_sc_library name kind)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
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
