# A short run of every fuzz target in the fuzz tree, with the saved regressions replayed
# first, so that a finding fails the test suite at once. Registered in the native tree only.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    add_test(NAME fuzz_smoke COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh 25)
    # Building the fuzz tree from nothing takes a minute of its own.
    set_tests_properties(fuzz_smoke PROPERTIES TIMEOUT 600)
endif()
