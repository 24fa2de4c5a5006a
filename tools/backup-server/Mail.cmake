# Mail of the backup service: SMTP through libcurl (STARTTLS, authentication, time-outs) and an
# outbox folder.
find_package(CURL REQUIRED)
add_library(sc_mail STATIC ${CMAKE_CURRENT_LIST_DIR}/Mail.cpp)
sc_layer_target(sc_mail)
target_compile_options(sc_mail PRIVATE ${SC_WARNINGS})
target_link_libraries(sc_mail PUBLIC Qt6::Core Qt6::Network sc_base sc_transport PRIVATE CURL::libcurl OpenSSL::Crypto)
