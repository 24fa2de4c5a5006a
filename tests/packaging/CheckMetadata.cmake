# The packages' texts read by the tools that read them on an installed system: the AppStream
# metadata by appstreamcli (offline), the manual pages by groff with every warning on.
#   cmake -DSC_METAINFO=<metainfo.xml> -DSC_PAGES=<page;...> -P CheckMetadata.cmake
find_program(appstreamcli appstreamcli)
find_program(groff groff)
if(NOT appstreamcli OR NOT groff)
    message("SKIP: appstreamcli or groff is not installed (scripts/install-deps installs them)")
    return()
endif()
execute_process(COMMAND ${appstreamcli} validate --no-net --no-color ${SC_METAINFO}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "0")
    message(FATAL_ERROR "appstreamcli validate ${SC_METAINFO}: ${out}${err}")
endif()
foreach(page IN LISTS SC_PAGES)
    execute_process(COMMAND ${groff} -man -ww -z -Tutf8 ${page} RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc STREQUAL "0" OR NOT err STREQUAL "")
        message(FATAL_ERROR "groff ${page}: ${err}")
    endif()
endforeach()
