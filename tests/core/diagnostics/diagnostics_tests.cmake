trivalo_add_test(NAME diagnostics_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/call_end_diagnostic_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/call_end_observation_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/first_content_frame_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/quiet_diagnostics_test.cpp
)
