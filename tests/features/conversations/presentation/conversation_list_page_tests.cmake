# The conversation list page's model without a window: search, filters, sort, folders, selection
# mode, the body in both sources, the compose button, opening and what it tells the home, on
# FakeClock over a list state with plain-value sources.
trivalo_add_test(NAME conversation_list_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_page_model_test.cpp
)
