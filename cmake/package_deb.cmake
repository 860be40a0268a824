# The Debian package of the command: `cpack` in a release tree makes pelmora_V_amd64.deb from
# what the tree installs (the command and its manual page), V being the version block's numbers.
if(WIN32)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts replay files of a card game into deck files")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "pelmora reads replay files and writes the two or four decks played in each as deck "
    "text files (.ydk) beside the replay or into a given folder. It walks folders, converts "
    "on every core, and can report each replay as a line of JSON for scripts.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "Seed 65f7c615 maintainers <maintainers@users.noreply.c-seed-65f7c615.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
