# The chat list's scrolling rules over a fake list on FakeClock: following the newest message,
# older pages with the rows on screen kept steady, jumps and the highlight.
trivalo_add_test(NAME chat_message_scroller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_message_scroller_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_message_scroller_sources_test.cpp
)
# The same rules over a real ListView offscreen.
trivalo_add_test(NAME chat_message_list_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_message_list_ui_test.cpp
)
