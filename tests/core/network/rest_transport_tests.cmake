trivalo_add_test(NAME rest_transport_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/http_api_client_test.cpp)
