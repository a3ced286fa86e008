# The passwordless API and a whole device-link sign-in against the development backend.
trivalo_add_test(NAME device_link_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_link_integration_test.cpp
)
