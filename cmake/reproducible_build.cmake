# Release builds give the same bytes wherever and whenever they run: no binary names the
# folders of the build, only paths relative to the source and build trees.
option(PELMORA_REPRODUCIBLE "Keep the source and build folders out of every binary" ${WIN32})
if(PELMORA_REPRODUCIBLE)
    add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
                        -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endif()
