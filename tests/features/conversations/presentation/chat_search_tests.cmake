# The open chat's search: the matching rule, the results' order and dedup, the steps, the older
# scan's limits and its stale reads, over driven hooks on FakeClock; and the chat page's wiring.
trivalo_add_test(NAME chat_search_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/search/in_chat_search_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/search/chat_page_search_test.cpp
)
