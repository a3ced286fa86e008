trivalo_add_test(NAME presence_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/presence_reconciler_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/own_presence_visibility_test.cpp)
target_sources(presence_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/presence_realtime_companions_test.cpp)
