trivalo_add_test(NAME realtime_recovery_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/realtime_reconnect_policy_test.cpp)
target_sources(realtime_recovery_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/realtime_reconnect_foreground_test.cpp)
