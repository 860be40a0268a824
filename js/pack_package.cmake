# Stages the package's FILES in STAGE, each of mode 0644 whatever the umask or the compiler
# gave it (npm pack keeps modes), and packs them with NPM into DESTINATION.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
foreach(file ${FILES})
    get_filename_component(name ${file} NAME)
    file(COPY_FILE ${file} ${STAGE}/${name})
    file(CHMOD ${STAGE}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
execute_process(
    COMMAND ${NPM} pack --pack-destination ${DESTINATION} --ignore-scripts --loglevel=error
    WORKING_DIRECTORY ${STAGE}
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
