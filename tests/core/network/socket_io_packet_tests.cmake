trivalo_add_test(NAME socket_io_packet_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socket_io_packet_test.cpp)
