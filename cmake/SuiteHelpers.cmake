# Shared helpers for the subsystems' CMakeLists.

set(SUITE_TOOLS_DIR ${CMAKE_SOURCE_DIR}/tools)

# The target options every helper below takes:
#   DEFINES ...   compile definitions (NAME="value", generator expressions welcome)
#   INCLUDES ...  include folders
#   DEPENDS ...   targets built first (libraries loaded at run time, programs started by a test)
function(suite_target_options target)
    cmake_parse_arguments(O "" "" "DEFINES;INCLUDES;DEPENDS" ${ARGN})
    if(O_DEFINES)
        target_compile_definitions(${target} PRIVATE ${O_DEFINES})
    endif()
    if(O_INCLUDES)
        target_include_directories(${target} PRIVATE ${O_INCLUDES})
    endif()
    if(O_DEPENDS)
        add_dependencies(${target} ${O_DEPENDS})
    endif()
endfunction()

# suite_add_test(NAME n SOURCES ... [LIBS ...] [LABELS ...] [NETNS] [OWN_MAIN] [ENV ...] [ARGS ...]
#                [DEFINES ...] [INCLUDES ...] [DEPENDS ...])
# One test executable registered as one CTest test. NETNS runs it inside a private network
# namespace whose loopback carries multicast (skipped when no namespace can be made).
function(suite_add_test)
    cmake_parse_arguments(T "NETNS;OWN_MAIN" "NAME"
                          "SOURCES;LIBS;LABELS;ENV;ARGS;DEFINES;INCLUDES;DEPENDS" ${ARGN})
    if(NOT SUITE_TESTS)
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    suite_target_options(${T_NAME} DEFINES ${T_DEFINES} INCLUDES ${T_INCLUDES} DEPENDS ${T_DEPENDS})
    if(T_OWN_MAIN)
        target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest)
    else()
        target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    endif()
    if(T_NETNS)
        add_test(NAME ${T_NAME} COMMAND ${SUITE_TOOLS_DIR}/in-netns $<TARGET_FILE:${T_NAME}> ${T_ARGS})
        set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE 77)
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300)
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_ENV)
        set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
    endif()
endfunction()

# suite_add_fuzzer(NAME n SOURCES ... [LIBS ...] [CORPUS dir] [SECONDS s] [DEFINES ...] [INCLUDES ...]
#                  [DEPENDS ...])
# A libFuzzer target plus a short smoke run as a CTest test labelled "fuzz". The starting corpus in
# the source tree is only read; new inputs go to a folder in the build tree.
function(suite_add_fuzzer)
    cmake_parse_arguments(F "" "NAME;CORPUS;SECONDS" "SOURCES;LIBS;DEFINES;INCLUDES;DEPENDS" ${ARGN})
    if(NOT SUITE_FUZZ)
        return()
    endif()
    if(NOT F_SECONDS)
        set(F_SECONDS 20)
    endif()
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    suite_target_options(${F_NAME} DEFINES ${F_DEFINES} INCLUDES ${F_INCLUDES} DEPENDS ${F_DEPENDS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-corpus)
    file(MAKE_DIRECTORY ${work})
    set(starting)
    if(F_CORPUS)
        set(starting ${F_CORPUS})
    endif()
    add_test(NAME ${F_NAME}-smoke
             COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${work} ${starting})
    set_tests_properties(${F_NAME}-smoke PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# suite_add_bench(NAME n SOURCES ... [LIBS ...] [DEFINES ...] [INCLUDES ...] [DEPENDS ...]):
# a Google Benchmark program, built, never run by CTest.
function(suite_add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS;DEFINES;INCLUDES;DEPENDS" ${ARGN})
    if(NOT SUITE_BENCH)
        return()
    endif()
    find_package(benchmark REQUIRED)
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
    suite_target_options(${B_NAME} DEFINES ${B_DEFINES} INCLUDES ${B_INCLUDES} DEPENDS ${B_DEPENDS})
endfunction()
