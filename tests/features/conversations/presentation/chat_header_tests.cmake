# The chat header's rules and view-models: the title block, presence against typing, the compact
# bar, the direct-connection availability with its unblock over a lifecycle repository on a fake
# source, and the pinned bar.
trivalo_add_test(NAME chat_header_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_header_test.cpp
)
