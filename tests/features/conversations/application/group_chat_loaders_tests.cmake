# The group chat's header and members loaders over held reads: the list's cache first, overtaken
# loads, removal, paging without repeats, refresh, and answers from an ended session.
trivalo_add_test(NAME group_chat_loaders_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_chat_loaders_test.cpp
)
