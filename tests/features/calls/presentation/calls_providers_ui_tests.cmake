# The chat header's call start buttons, offscreen.
trivalo_add_test(NAME direct_call_start_actions_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_start_actions_ui_test.cpp)
