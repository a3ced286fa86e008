# The screen-share control client: its payloads, acknowledgements, emit failures and local checks,
# and its transports over the real realtime source.
trivalo_add_test(NAME call_screen_control_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_realtime_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_remote_transport_test.cpp
)
