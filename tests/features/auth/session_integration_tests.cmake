# The session against the development backend and the real key store (the test scripts run it
# inside a private Secret Service).
trivalo_add_test(NAME session_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/session_integration_test.cpp
)
