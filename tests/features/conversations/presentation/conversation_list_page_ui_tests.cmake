# The conversation list page offscreen over a page model whose list state runs on fake sources
# (PNG files under <build>/screenshots/home). Its screenshots take about a minute under the
# sanitizers, so it gets the long limit.
trivalo_add_test(NAME conversation_list_page_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_page_ui_test.cpp
)
