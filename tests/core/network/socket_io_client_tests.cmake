trivalo_add_test(NAME socket_io_client_tests LABEL integration TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socket_io_client_test.cpp)
