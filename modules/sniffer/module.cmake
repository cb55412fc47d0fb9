# The node sniffer module library that the dataflow host loads, with its tests.
if(TARGET hostapi)
    add_library(JKRN_packet_sniffer SHARED ${CMAKE_CURRENT_LIST_DIR}/JKRN_packet_sniffer.cpp)
    target_link_libraries(JKRN_packet_sniffer PRIVATE sniffer_core hostapi)
    if(SUITE_TESTS)
        add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/moduletests ${CMAKE_CURRENT_BINARY_DIR}/moduletests)
    endif()
endif()
