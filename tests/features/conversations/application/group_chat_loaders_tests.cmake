# The group chat's header and members loaders over held reads: the list's cache first, overtaken
# loads, removal, paging without repeats, refresh, and answers from an ended session; and both
# through their providers over a real conversation list.
trivalo_add_test(NAME group_chat_loaders_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_chat_loaders_test.cpp
)
