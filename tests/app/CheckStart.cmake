# "scriptorelia --check-start" on a copy of the program in a folder of its own (its program
# folder): it starts offscreen to the sign-in window, says so, closes it and ends with 0, and
# the first start made its data folder there.
#   cmake -DSC_PROGRAM=<scriptorelia> -DSC_DIR=<empty folder to use> -P CheckStart.cmake
file(REMOVE_RECURSE ${SC_DIR})
file(MAKE_DIRECTORY ${SC_DIR}/home)
file(COPY ${SC_PROGRAM} DESTINATION ${SC_DIR})
get_filename_component(name ${SC_PROGRAM} NAME)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen HOME=${SC_DIR}/home ${SC_DIR}/${name} --check-start
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
if(NOT rc STREQUAL "0")
    message(FATAL_ERROR "exit ${rc}; output: ${out}${err}")
endif()
if(NOT out MATCHES "^Fereastra de conectare: Scriptorelia")
    message(FATAL_ERROR "no sign-in window said: ${out}${err}")
endif()
if(NOT EXISTS ${SC_DIR}/Data/REGIS.DBF)
    message(FATAL_ERROR "no data folder beside the copy: ${out}${err}")
endif()
file(REMOVE_RECURSE ${SC_DIR})
