# The call page's controls: which controls each call state offers and how each looks, the
# media-change notice, the default avatar's initials, and the actions over fakes (snack bars for
# the device controllers' own failures, nothing escaping a control).
trivalo_add_test(NAME call_page_controls_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_page_controls_test.cpp)
# The controls row and the default avatar drawn offscreen.
trivalo_add_test(NAME call_page_controls_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_page_controls_ui_test.cpp)
