# The chat's rows of every kind offscreen while the history under them empties, fills again and
# reads its pages: no QML warning, no binding loop.
trivalo_add_test(NAME chat_rows_history_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/rows/chat_rows_history_ui_test.cpp
)
