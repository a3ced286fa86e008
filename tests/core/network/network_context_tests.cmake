trivalo_add_test(NAME network_context_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/download_network_context_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/network_availability_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/network_context_fakes.h
)
