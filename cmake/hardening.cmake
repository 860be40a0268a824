# The command as it ships is run over strangers' files: built with Debian's hardening flags
# (dpkg-buildflags with hardening=+all: a stack protector, _FORTIFY_SOURCE=2, full RELRO with
# -z now; PIE is the compiler's default), and the stack clash protection that later dpkg
# versions add to them. (Their control-flow protection would be dropped at the link: Debian 12's
# C start files carry no note of it.) Without dpkg-dev, the same flags as they stand.
option(PELMORA_HARDENED "Build with Debian's hardening flags" OFF)
if(PELMORA_HARDENED)
    find_program(DPKG_BUILDFLAGS dpkg-buildflags)
    if(DPKG_BUILDFLAGS)
        # The build's paths are kept out by reproducible_build.cmake already.
        set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all reproducible=-fixfilepath,-fixdebugpath")
        foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
            execute_process(COMMAND ${DPKG_BUILDFLAGS} --get ${kind}
                OUTPUT_VARIABLE HARDENING_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    else()
        set(HARDENING_CPPFLAGS "-D_FORTIFY_SOURCE=2")
        set(HARDENING_CFLAGS "-O2 -fstack-protector-strong -Wformat -Werror=format-security")
        set(HARDENING_CXXFLAGS "${HARDENING_CFLAGS}")
        set(HARDENING_LDFLAGS "-Wl,-z,relro -Wl,-z,now")
    endif()
    set(HARDENING_LATER "-fstack-clash-protection")
    string(APPEND CMAKE_C_FLAGS " ${HARDENING_CPPFLAGS} ${HARDENING_CFLAGS} ${HARDENING_LATER}")
    string(APPEND CMAKE_CXX_FLAGS " ${HARDENING_CPPFLAGS} ${HARDENING_CXXFLAGS} ${HARDENING_LATER}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " ${HARDENING_LDFLAGS} -pie")
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
