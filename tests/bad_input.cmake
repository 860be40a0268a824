# Bad replays beyond the conversion table, once per decoder, with the fuzzers' folder check.
foreach(decoder ${DECODERS})
    add_executable(test_bad_input_${decoder} test_bad_input.cpp scratch_dir.cpp
        dialog_conversion.cpp)
    target_link_libraries(test_bad_input_${decoder} PRIVATE pelmora_folder_check
        pelmora_window pelmora_system pelmora_convert pelmora_task_memory
        pelmora_decoder_${decoder} pelmora_fixtures
        GTest::gtest_main)
    gtest_discover_tests(test_bad_input_${decoder} TEST_PREFIX ${decoder}.)
endforeach()
