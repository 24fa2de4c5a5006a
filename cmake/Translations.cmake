# Translations of the texts a person sees, with Qt's Linguist tools.
#
# The source texts are Romanian. translations/scriptorelia_ro.ts is the template: every text of
# the program's sources, source and target language Romanian. Every further
# translations/scriptorelia_<language>.ts is a translation: lrelease compiles it at build time
# and the build embeds the .qm in the program under :/translations (core/Translators loads it).
# Adding a translation is adding its .ts file; the build finds it.
#
# The target update_translations runs lupdate over the sources of every program folder
# (cmake/Layers.cmake; not the tests, not the benchmarks) into those .ts files. A developer runs
# it after changing texts; the build itself never rewrites a source file.

find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(SC_TRANSLATIONS_DIR ${PROJECT_SOURCE_DIR}/translations)
set(SC_TRANSLATION_TEMPLATE ${SC_TRANSLATIONS_DIR}/scriptorelia_ro.ts)
file(GLOB SC_TRANSLATIONS CONFIGURE_DEPENDS ${SC_TRANSLATIONS_DIR}/scriptorelia_*.ts)
list(REMOVE_ITEM SC_TRANSLATIONS ${SC_TRANSLATION_TEMPLATE})

# No source locations: the files change only where a text does, and merge as texts do. Texts no
# source holds any more are dropped (lupdate first offers their translations to similar new
# texts). The source language applies to a file lupdate creates; its target language lupdate
# takes from the file's name.
set(SC_LUPDATE_OPTIONS -silent -locations none -no-obsolete -source-language ro)

set(SC_TRANSLATED_SOURCES "")
foreach(_sc_folder IN LISTS SC_LAYER_FOLDERS)
    file(GLOB_RECURSE _sc_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${_sc_folder}/*.cpp
         ${PROJECT_SOURCE_DIR}/${_sc_folder}/*.h)
    list(APPEND SC_TRANSLATED_SOURCES ${_sc_files})
endforeach()
list(SORT SC_TRANSLATED_SOURCES)

qt_add_lupdate(scriptorelia
    TS_FILES ${SC_TRANSLATION_TEMPLATE} ${SC_TRANSLATIONS}
    SOURCES ${SC_TRANSLATED_SOURCES}
    INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}
    OPTIONS ${SC_LUPDATE_OPTIONS})

# The same sources as an lupdate project, for the test that the committed template is current
# (it runs lupdate into a file of its own).
set(_sc_json_sources "")
foreach(_sc_file IN LISTS SC_TRANSLATED_SOURCES)
    list(APPEND _sc_json_sources "\"${_sc_file}\"")
endforeach()
list(JOIN _sc_json_sources ",\n    " _sc_json_sources)
set(SC_LUPDATE_PROJECT ${PROJECT_BINARY_DIR}/translations/lupdate-project.json)
file(CONFIGURE OUTPUT ${SC_LUPDATE_PROJECT} CONTENT "{
  \"projectFile\": \"${PROJECT_SOURCE_DIR}/CMakeLists.txt\",
  \"includePaths\": [ \"${PROJECT_SOURCE_DIR}\" ],
  \"sources\": [
    ${_sc_json_sources}
  ],
  \"translations\": [ ]
}
" @ONLY)

# sc_embed_translations(target): compiles every translation at build time and embeds the .qm
# files in `target` under :/translations. Embedded rather than installed beside the program: the
# program stays one file that finds its texts wherever it is copied, on Windows as on Linux, as
# it does its listing template. The template holds no translation and is not embedded.
function(sc_embed_translations target)
    if(NOT SC_TRANSLATIONS)
        return()
    endif()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/translations)
    set_source_files_properties(${SC_TRANSLATIONS} PROPERTIES OUTPUT_LOCATION ${output})
    qt_add_lrelease(${target}
        TS_FILES ${SC_TRANSLATIONS}
        OPTIONS -silent
        QM_FILES_OUTPUT_VARIABLE qmFiles)
    # On a static library the resource is an object library that every consumer links, so it is
    # registered without a Q_INIT_RESOURCE call.
    qt_add_resources(${target} translations
        PREFIX /translations
        BASE ${output}
        FILES ${qmFiles})
endfunction()
