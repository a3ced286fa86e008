# The chat header's call start buttons, offscreen.
trivalo_add_test(NAME direct_call_start_actions_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_start_actions_ui_test.cpp)

# The chat page's call sources over the current call.
trivalo_add_test(NAME chat_call_sources_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_call_sources_test.cpp)
