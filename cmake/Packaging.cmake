# The Debian packages, made by CPack (-G DEB) from a Release build installed under /usr
# (scripts/package):
#   scriptorelia                 the program, scriptorelia-tool, the extractor of documents'
#                                texts scriptorelia-doctext, desktop entry, icons, AppStream
#                                metadata, manual pages
#   scriptorelia-backup-server   the reference remote backup service, its configuration
#                                (a conffile), the systemd unit and the maintainer scripts
# Their files are installed by the folders' install() rules (components scriptorelia and
# backupserver) and by the rules below; packaging/ holds the texts.

set(SCRIPTORELIA_MAINTAINER "Scriptorelia maintainers <maintainers@scriptorelia.example>"
    CACHE STRING "Maintainer field of the Debian packages")
set(SCRIPTORELIA_HOMEPAGE "https://scriptorelia.example" CACHE STRING "Home page named by the packages")
set(SCRIPTORELIA_SCREENSHOTS "${SCRIPTORELIA_HOMEPAGE}/screenshots"
    CACHE STRING "Address where docs/screenshots is published, for the AppStream metadata")

set(SC_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(SC_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(SC_DATADIR ${CMAKE_INSTALL_DATADIR})

# Reproducible dates: SOURCE_DATE_EPOCH when it is set (string(TIMESTAMP) honours it).
string(TIMESTAMP SC_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP SC_COPYRIGHT_YEAR "%Y" UTC)
string(TIMESTAMP SC_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# Manual pages and changelogs, compressed as Debian policy asks (gzip -9n: no name, no time).
find_program(SC_GZIP gzip)
set(SC_COMPRESSED "")
function(sc_gzipped source output)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${SC_GZIP} -9nc ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
    set(SC_COMPRESSED ${SC_COMPRESSED} ${output} PARENT_SCOPE)
endfunction()

foreach(page scriptorelia/scriptorelia.1 scriptorelia/scriptorelia-tool.1 scriptorelia/scriptorelia-doctext.1
             backup-server/backup-server.1)
    get_filename_component(name ${page} NAME)
    configure_file(${SC_PACKAGING_DIR}/${page} ${SC_PACKAGING_OUT}/${name} @ONLY)
    sc_gzipped(${SC_PACKAGING_OUT}/${name} ${SC_PACKAGING_OUT}/${name}.gz)
endforeach()
foreach(SC_PACKAGE scriptorelia scriptorelia-backup-server)
    configure_file(${SC_PACKAGING_DIR}/changelog.in ${SC_PACKAGING_OUT}/${SC_PACKAGE}/changelog @ONLY)
    configure_file(${SC_PACKAGING_DIR}/copyright ${SC_PACKAGING_OUT}/${SC_PACKAGE}/copyright @ONLY)
    sc_gzipped(${SC_PACKAGING_OUT}/${SC_PACKAGE}/changelog ${SC_PACKAGING_OUT}/${SC_PACKAGE}/changelog.gz)
endforeach()
configure_file(${SC_PACKAGING_DIR}/scriptorelia/ro.scriptorelia.Scriptorelia.metainfo.xml.in
               ${SC_PACKAGING_OUT}/ro.scriptorelia.Scriptorelia.metainfo.xml @ONLY)

# The hicolor icons, drawn from the program's picture (resources/scriptorelia.svg).
set(SC_ICON_SIZES 16 22 24 32 48 64 128 256)
find_program(SC_RSVG_CONVERT rsvg-convert)
set(SC_ICONS "")
if(SC_RSVG_CONVERT)
    foreach(size IN LISTS SC_ICON_SIZES)
        set(icon ${SC_PACKAGING_OUT}/icons/${size}x${size}/scriptorelia.png)
        add_custom_command(
            OUTPUT ${icon}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${SC_PACKAGING_OUT}/icons/${size}x${size}
            COMMAND ${SC_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon} ${PROJECT_SOURCE_DIR}/resources/scriptorelia.svg
            DEPENDS ${PROJECT_SOURCE_DIR}/resources/scriptorelia.svg
            VERBATIM)
        list(APPEND SC_ICONS ${icon})
        install(FILES ${icon} DESTINATION ${SC_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT scriptorelia)
    endforeach()
else()
    message(STATUS "rsvg-convert not found (librsvg2-bin): the packages are made without the program's icons")
endif()
add_custom_target(sc_package_files ALL DEPENDS ${SC_COMPRESSED} ${SC_ICONS})

# The program's package.
install(FILES ${SC_PACKAGING_OUT}/scriptorelia.1.gz ${SC_PACKAGING_OUT}/scriptorelia-tool.1.gz
              ${SC_PACKAGING_OUT}/scriptorelia-doctext.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT scriptorelia)
install(FILES ${SC_PACKAGING_DIR}/scriptorelia/ro.scriptorelia.Scriptorelia.desktop
        DESTINATION ${SC_DATADIR}/applications COMPONENT scriptorelia)
install(FILES ${PROJECT_SOURCE_DIR}/resources/scriptorelia.svg DESTINATION ${SC_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT scriptorelia)
install(FILES ${SC_PACKAGING_OUT}/ro.scriptorelia.Scriptorelia.metainfo.xml DESTINATION ${SC_DATADIR}/metainfo
        COMPONENT scriptorelia)
install(FILES ${SC_PACKAGING_OUT}/scriptorelia/copyright ${SC_PACKAGING_OUT}/scriptorelia/changelog.gz
        DESTINATION ${SC_DATADIR}/doc/scriptorelia COMPONENT scriptorelia)

# The service's package (its program, configuration and unit: tools/backup-server).
install(FILES ${SC_PACKAGING_OUT}/backup-server.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT backupserver)
install(FILES ${SC_PACKAGING_OUT}/scriptorelia-backup-server/copyright
              ${SC_PACKAGING_OUT}/scriptorelia-backup-server/changelog.gz
        DESTINATION ${SC_DATADIR}/doc/scriptorelia-backup-server COMPONENT backupserver)

# lintian (scripts/package) finds no error and no warning. Its informational tags stay: no
# BIND_NOW and no fortified calls (the build's own flags), Romanian words it takes for
# misspelt English, and no init.d script beside the systemd unit (the service needs systemd's
# sandbox and capabilities).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scriptorelia)
set(CPACK_PACKAGE_VENDOR Scriptorelia)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SCRIPTORELIA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/dist)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL scriptorelia backupserver)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SCRIPTORELIA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_SCRIPTORELIA_PACKAGE_NAME scriptorelia)
set(CPACK_DEBIAN_SCRIPTORELIA_PACKAGE_SECTION misc)
# CPack indents the lines of the long description and turns an empty line into " .".
set(CPACK_COMPONENT_SCRIPTORELIA_DESCRIPTION
    "registrul documentelor intrate si iesite
Registrul de intrari si iesiri al registraturii unei firme sau institutii
publice: numerotarea documentelor, cautarea si filtrarea lor, listarea in foi
de calcul, documente scanate atasate, salvari locale si la distanta; un singur
post de lucru sau mai multe posturi care impart un director de date in retea.

Pachetul cuprinde programul, scriptorelia-tool, unealta lui de linie de
comanda pentru administratori, si scriptorelia-doctext, care citeste textul
documentelor atasate (PDF prin Poppler, scanari si imagini prin Tesseract cu
modelul de limba romana) pentru cautarea dupa continutul lor.")
# Loaded by name at run time, so dpkg-shlibdeps cannot see them: the platform plugins (xcb,
# offscreen) and the TLS backend are in libqt6gui6 and libqt6network6; qtbase_*.qm, Qt's own
# dialogs' texts, in qt6-translations-l10n; the credential store opens libsecret (Secret
# Service) through QtKeychain, and a keyring daemon answers it. scriptorelia-doctext links
# Poppler's Qt 6 binding, Tesseract and Leptonica (found by dpkg-shlibdeps); Tesseract's
# Romanian model and its orientation model (pages scanned upside down or sideways) are data
# files it opens, named here.
set(CPACK_DEBIAN_SCRIPTORELIA_PACKAGE_DEPENDS
    "libqt6gui6, libqt6network6, qt6-translations-l10n, libsecret-1-0, tesseract-ocr-ron, tesseract-ocr-osd")
set(CPACK_DEBIAN_SCRIPTORELIA_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")

set(CPACK_DEBIAN_BACKUPSERVER_PACKAGE_NAME scriptorelia-backup-server)
set(CPACK_DEBIAN_BACKUPSERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_BACKUPSERVER_DESCRIPTION
    "serviciul de salvare la distanta al registrului Scriptorelia
Serviciul de referinta care pastreaza copiile de salvare trimise prin TLS de
programul Scriptorelia, pe conturi cu parola si cod de confirmare trimis prin
posta electronica, si serveste fisierul de adresa prin HTTP si HTTPS.

Serviciul ruleaza sub systemd ca utilizatorul de sistem scriptorelia-backup si
porneste dupa ce /etc/scriptorelia/backup-server.conf trece de verificarea
backup-server --check-config. Copiile pastrate raman in
/var/lib/scriptorelia-backup, si dupa dezinstalarea completa (purge).")
# The SQLite driver is loaded by name; the user is made by adduser. deb-systemd-helper and
# deb-systemd-invoke (init-system-helpers) and runuser (util-linux), which runs the
# configuration check as the service's user, are essential packages: no dependency names them.
set(CPACK_DEBIAN_BACKUPSERVER_PACKAGE_DEPENDS "libqt6sql6-sqlite, adduser")
set(CPACK_DEBIAN_BACKUPSERVER_PACKAGE_SUGGESTS "libqt6sql6-psql")
set(CPACK_DEBIAN_BACKUPSERVER_PACKAGE_CONTROL_EXTRA
    ${SC_PACKAGING_DIR}/backup-server/conffiles ${SC_PACKAGING_DIR}/backup-server/postinst
    ${SC_PACKAGING_DIR}/backup-server/prerm ${SC_PACKAGING_DIR}/backup-server/postrm)

include(CPack)

if(SCRIPTORELIA_TESTS)
    add_test(NAME test_package_metadata
             COMMAND ${CMAKE_COMMAND} -DSC_METAINFO=${SC_PACKAGING_OUT}/ro.scriptorelia.Scriptorelia.metainfo.xml
                     "-DSC_PAGES=${SC_PACKAGING_OUT}/scriptorelia.1;${SC_PACKAGING_OUT}/scriptorelia-tool.1;${SC_PACKAGING_OUT}/backup-server.1"
                     -P ${PROJECT_SOURCE_DIR}/tests/packaging/CheckMetadata.cmake)
    set_tests_properties(test_package_metadata PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP:")
endif()
