# Stages the package as the tree lays it out, ROOT_FILES at its top, JS_FILES in js/ and
# WASM_FILES in wasm/, so that their relative imports hold in it as in the tree; each file of
# mode 0644 whatever the umask or the compiler gave it (npm pack keeps modes). Packs the stage
# in STAGE with NPM into DESTINATION.
file(REMOVE_RECURSE ${STAGE})
foreach(folder ROOT JS WASM)
    if(folder STREQUAL ROOT)
        set(into ${STAGE})
    else()
        string(TOLOWER ${folder} name)
        set(into ${STAGE}/${name})
    endif()
    file(MAKE_DIRECTORY ${into})
    foreach(file ${${folder}_FILES})
        get_filename_component(name ${file} NAME)
        file(COPY_FILE ${file} ${into}/${name})
        file(CHMOD ${into}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
endforeach()
execute_process(
    COMMAND ${NPM} pack --pack-destination ${DESTINATION} --ignore-scripts --loglevel=error
    WORKING_DIRECTORY ${STAGE}
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
