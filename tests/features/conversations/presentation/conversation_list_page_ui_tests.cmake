# The conversation list page offscreen over a page model whose list state runs on fake sources
# (PNG files under <build>/screenshots/home).
trivalo_add_test(NAME conversation_list_page_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_page_ui_test.cpp
)
