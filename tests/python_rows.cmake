# python_test_rows(PREFIX PROGRAM PYTHON python [LIST_ENVIRONMENT var=value...]
#                  [ENVIRONMENT var=value...] [PROPERTIES name value...])
# One ctest test for each test method of the unittest program PROGRAM, and for each row of a
# method's table (tests/ctest_rows.py), so that they spread over the processors:
# PREFIX.NAME.CLASS.METHOD, or PREFIX.NAME.ROW, NAME being the program's without "test_".
# The program is asked for its list at configure time, with LIST_ENVIRONMENT; a program that
# cannot list itself (a module missing here) is one test, which fails with its own message.
function(python_test_rows prefix program)
    cmake_parse_arguments(PARSE_ARGV 2 ROWS "" "PYTHON" "LIST_ENVIRONMENT;ENVIRONMENT;PROPERTIES")
    get_filename_component(name ${program} NAME_WE)
    string(REGEX REPLACE "^test_" "" name ${name})
    get_filename_component(folder ${program} DIRECTORY)
    set(path PYTHONPATH=${PROJECT_SOURCE_DIR}/tests)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${program})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${path} ${ROWS_LIST_ENVIRONMENT}
                ${ROWS_PYTHON} -B ${program} --list
        WORKING_DIRECTORY ${folder}
        RESULT_VARIABLE status OUTPUT_VARIABLE listed ERROR_VARIABLE failure
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(environment "${path};${ROWS_ENVIRONMENT}")
    if(NOT status EQUAL 0)
        message(WARNING "${program} cannot list its tests, so it runs as one: ${failure}")
        add_test(NAME ${prefix}.${name} COMMAND ${ROWS_PYTHON} -B ${program})
        set_tests_properties(${prefix}.${name} PROPERTIES
            ENVIRONMENT "${environment}" ${ROWS_PROPERTIES})
        return()
    endif()
    string(REPLACE "\n" ";" listed "${listed}")
    foreach(line ${listed})
        string(REPLACE " " ";" parts "${line}")
        list(GET parts 0 method)
        list(LENGTH parts count)
        if(count EQUAL 2)
            list(GET parts 1 row)
            set(test ${prefix}.${name}.${row})
        else()
            set(row "")
            set(test ${prefix}.${name}.${method})
        endif()
        add_test(NAME ${test} COMMAND ${ROWS_PYTHON} -B ${program} ${method})
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "${environment};PELMORA_ROW=${row}" ${ROWS_PROPERTIES})
    endforeach()
endfunction()
