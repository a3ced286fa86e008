trivalo_add_test(NAME account_api_tests LABEL integration
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/remote_auth_data_source_test.cpp)
