# The passwordless sign-in API over a scripted client and the device-link sign-in on FakeClock.
trivalo_add_test(NAME device_link_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/configured_login_api_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_link_login_test.cpp
)
