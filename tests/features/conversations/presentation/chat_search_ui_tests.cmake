# The search bar, the header's search field and the marked rows offscreen over a driven search
# (PNG files under <build>/screenshots/chat-actions/search).
trivalo_add_test(NAME chat_search_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/search/in_chat_search_ui_test.cpp
)
