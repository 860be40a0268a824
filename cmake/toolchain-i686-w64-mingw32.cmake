# Cross-building the 32-bit Windows program with mingw-w64. The compilers are the win32-threads
# variant, named in full, so that the alternatives system never picks the one a release uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MINGW_PREFIX i686-w64-mingw32)
foreach(tool gcc-win32 g++-win32 windres dlltool objcopy)
    find_program(MINGW_${tool} ${MINGW_PREFIX}-${tool})
    if(NOT MINGW_${tool})
        message(FATAL_ERROR "${MINGW_PREFIX}-${tool} not found: install g++-mingw-w64-i686-win32,"
                            " gcc-mingw-w64-i686-win32 and binutils-mingw-w64-i686")
    endif()
endforeach()

set(CMAKE_C_COMPILER ${MINGW_gcc-win32})
set(CMAKE_CXX_COMPILER ${MINGW_g++-win32})
set(CMAKE_RC_COMPILER ${MINGW_windres})
set(CMAKE_DLLTOOL ${MINGW_dlltool})
set(CMAKE_OBJCOPY ${MINGW_objcopy})
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
