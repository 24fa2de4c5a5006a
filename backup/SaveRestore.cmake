# Save and restore of the database, and the automatic backup at exit; included by the folder's
# CMakeLists.txt.
sc_logic_library(sc_saverestore
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/Restore.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AutoBackup.cpp
    DEPS sc_backup sc_core sc_store
)
sc_ui_library(sc_saverestore_ui
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/Unit6.cpp
    DEPS sc_saverestore sc_core_ui
)
