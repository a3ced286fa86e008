trivalo_add_test(NAME social_file_request_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/social_file_request_test.cpp)
trivalo_add_test(NAME social_file_upload_tests LABEL integration
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/social_file_upload_test.cpp)
