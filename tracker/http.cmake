# Report posting: the HTTP/1.0 client, report URLs and the test simulation, with their tests.
find_package(Qt6 REQUIRED COMPONENTS Network)

set(FIXBEACON_TRACKER_HOST "localhost" CACHE STRING
    "Host (and optional :port) of the remote tracker server: the \"Perl\" preset and the first base URL")
set(FIXBEACON_RENDERER_HOST "localhost" CACHE STRING
    "Host (and optional :port) of the remote renderer: the \"Orlix\" preset")

target_sources(fixbeacon_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HttpRequest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HttpResponseParser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HttpClient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportUrl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Simulation.cpp)
target_link_libraries(fixbeacon_core PUBLIC Qt6::Network)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/ReportUrl.cpp TARGET_DIRECTORY fixbeacon_core APPEND PROPERTY
    COMPILE_DEFINITIONS "FIXBEACON_TRACKER_HOST=\"${FIXBEACON_TRACKER_HOST}\""
                        "FIXBEACON_RENDERER_HOST=\"${FIXBEACON_RENDERER_HOST}\"")

suite_add_test(NAME http_client_test OWN_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/http_client_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/http_test_main.cpp
    LIBS fixbeacon_core
    ENV QT_QPA_PLATFORM=offscreen)

suite_add_test(NAME report_url_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/report_url_test.cpp
    LIBS fixbeacon_core)

# Through the real window; WindowTest.h and the test entry are the window tests' own.
find_package(Qt6 REQUIRED COMPONENTS Test)
find_library(UTIL_LIBRARY util REQUIRED)
suite_add_test(NAME report_test OWN_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/report_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/sim_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/tracker_test_main.cpp
    LIBS fixbeacon_core Qt6::Test ${UTIL_LIBRARY}
    ENV QT_QPA_PLATFORM=offscreen)
if(TARGET report_test)
    target_include_directories(report_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
    target_compile_definitions(report_test PRIVATE FIXBEACON_NMEA_DIR="${CMAKE_SOURCE_DIR}/testdata/nmea")
endif()

suite_add_fuzzer(NAME http_response_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/http_response_fuzz.cpp
    LIBS fixbeacon_core
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/http_response_corpus
    SECONDS 15)
