# The link and the stripping of a shipped Windows binary. windows_release_binary(TARGET) links
# it with no time stamp, ASLR, DEP and the no-SEH flag, and after each link moves its symbols
# and debug information into debug/NAME.debug in the build tree, leaving a debug link behind.

# The stripped files keep the code as it is; their debug files get our own line tables too.
add_compile_options(-g)

set(WINDOWS_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)

function(windows_release_binary target)
    # Nothing linked registers a frame-based exception handler (the compiler unwinds with
    # DWARF tables, the runtime installs only a top-level filter), so the image may say so.
    target_link_options(${target} PRIVATE -static -Wl,--no-insert-timestamp -Wl,--dynamicbase
                        -Wl,--nxcompat -Wl,--no-seh)
    set(binary $<TARGET_FILE:${target}>)
    set(debug_file ${WINDOWS_DEBUG_DIR}/$<TARGET_FILE_NAME:${target}>.debug)
    # objcopy stamps the PE header with SOURCE_DATE_EPOCH, or the clock when it is unset.
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${WINDOWS_DEBUG_DIR}
        COMMAND ${objcopy} --only-keep-debug ${binary} ${debug_file}
        COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${debug_file} ${binary}
        COMMENT "Moving the symbols of $<TARGET_FILE_NAME:${target}> into its debug file"
        VERBATIM)
endfunction()
