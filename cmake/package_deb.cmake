# The Debian package of the command: `cpack` in a release tree makes pelmora_V_amd64.deb from
# what the tree installs (the command, its manual page, its shell completions, the copyright
# file and the changelog), V being the version block's numbers.
if(WIN32 OR EMSCRIPTEN)
    return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake)

set(PELMORA_DEB_MAINTAINER "The Pelmora authors <authors@pelmora.invalid>")

# The copyright file in Debian's machine-readable form, with LICENSE's terms in its last
# paragraph: each line indented by one space, an empty one written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" terms_at)
if(terms_at LESS 0)
    message(FATAL_ERROR "LICENSE: no \"Permission is hereby granted\" where the terms begin")
endif()
string(SUBSTRING "${licence}" ${terms_at} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " PELMORA_LICENCE_TERMS " ${terms}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright
               @ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/deb_changelog.cmake)
pelmora_deb_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_BINARY_DIR}/doc/changelog
                      ${PROJECT_VERSION} "${PELMORA_DEB_MAINTAINER}")
pelmora_gzip(pelmora_changelog ${CMAKE_BINARY_DIR}/doc/changelog
             ${CMAKE_BINARY_DIR}/doc/changelog.gz)

include(GNUInstallDirs)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelmora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts replay files of a card game into deck files")
# Lines of at most 80 columns, as Debian's tools show them.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "pelmora reads replay files and writes the two or four decks played in each\n"
    "as deck text files (.ydk), beside the replay or into a given folder, byte\n"
    "for byte as the Windows program of the same project writes them. It walks\n"
    "folders, converts on every core, and can report each replay as a line of\n"
    "JSON for scripts. Shell completions for bash, zsh and fish come with it.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELMORA_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
