trivalo_add_test(NAME network_http_client_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/network_http_client_test.cpp)
