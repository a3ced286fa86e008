# The conversation list's state without a window: both sources, overlays and their scope, loads
# with their merge and retries, the app lifecycle and the unread total, on FakeClock.
trivalo_add_test(NAME conversation_list_state_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_state_sources_test.cpp
)
