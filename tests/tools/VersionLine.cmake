# Runs PROGRAM --version and expects exactly one line "NAME VERSION" on its output and success.
execute_process(COMMAND "${PROGRAM}" --version RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --version ended with ${code}: ${err}")
endif()
if(NOT out STREQUAL "${NAME} ${VERSION}\n")
    message(FATAL_ERROR "${PROGRAM} --version printed \"${out}\", expected \"${NAME} ${VERSION}\\n\"")
endif()
