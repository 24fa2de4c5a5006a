# The users store: records of "ini.mpg", password digests, the users window's working table.
sc_logic_library(sc_users
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/UsersStore.cpp
    DEPS sc_base sc_dbase OpenSSL::Crypto
)
