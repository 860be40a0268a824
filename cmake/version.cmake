# The program's version, read from the one header that the version block also includes:
# PELMORA_VERSION is its four numbers joined by dots.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../resources/version.h version_line
     REGEX "^#define PELMORA_VERSION_NUMBERS ")
string(REGEX REPLACE "^#define PELMORA_VERSION_NUMBERS +" "" version_numbers "${version_line}")
string(REGEX REPLACE " *, *" "." PELMORA_VERSION "${version_numbers}")
if(NOT PELMORA_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "resources/version.h: no four numbers in PELMORA_VERSION_NUMBERS")
endif()
