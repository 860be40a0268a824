# pelmora_gzip(TARGET SOURCE OUTPUT): makes OUTPUT, SOURCE compressed by gzip -9n, in every
# build. -n leaves out the name and the time, so OUTPUT's bytes are SOURCE's alone.
find_program(GZIP_PROGRAM gzip REQUIRED)

function(pelmora_gzip target source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "\"$1\" -9nc \"$2\" >\"$3\"" gzip ${GZIP_PROGRAM} ${source} ${output}
        DEPENDS ${source}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
