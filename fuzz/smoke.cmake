# Every fuzz target on its seed corpus and its saved regressions, then fuzzing for a few seconds,
# each its own test: fuzz_smoke.TARGET. They run the fuzz tree that `make test` has configured
# and built before the tests (PELMORA_FUZZ_DIR), and configure nothing themselves. Registered
# in the native tree only; the package's loop where the package is installed.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(PELMORA_FUZZ_DIR ${PROJECT_SOURCE_DIR}/build/fuzz CACHE PATH
        "The fuzz preset's tree, whose targets the fuzz_smoke tests run")
    set(FUZZ_SMOKE_SECONDS 5)
    set(targets read_replay_sdk read_replay_liblzma convert_replay_sdk convert_replay_liblzma
        name_quoting json_text path_lines)
    if(PELMORA_WEB)
        list(APPEND targets wasm_converter)
    endif()
    foreach(target ${targets})
        add_test(NAME fuzz_smoke.${target}
            COMMAND ${PROJECT_SOURCE_DIR}/fuzz/run_target.sh ${PELMORA_FUZZ_DIR} ${target}
                    ${FUZZ_SMOKE_SECONDS})
        set_tests_properties(fuzz_smoke.${target} PROPERTIES LABELS fuzz TIMEOUT 300
            ENVIRONMENT PELMORA_PACKAGE_PROJECT=${CMAKE_BINARY_DIR}/tests/js/scratch)
    endforeach()
endif()
