# Bad replays beyond the conversion table, once per decoder; the folder check is the fuzzers'.
foreach(decoder ${DECODERS})
    add_executable(test_bad_input_${decoder} test_bad_input.cpp scratch_dir.cpp
        ${PROJECT_SOURCE_DIR}/fuzz/deck_folder_check.cpp)
    target_include_directories(test_bad_input_${decoder} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
    target_link_libraries(test_bad_input_${decoder} PRIVATE
        pelmora_convert pelmora_task_memory pelmora_decoder_${decoder} pelmora_fixtures
        GTest::gtest_main)
    gtest_discover_tests(test_bad_input_${decoder} TEST_PREFIX ${decoder}.)
endforeach()
