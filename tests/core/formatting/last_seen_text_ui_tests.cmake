# The last-seen line as QML shows it, on the fake clock and lifecycle.
trivalo_add_test(NAME last_seen_text_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/last_seen_text_ui_test.cpp
)
