# The group chat header controller over a held repository and event stream: snapshots by update
# time, the user's own removal, one read at a time, disposal and the session's end.
trivalo_add_test(NAME group_chat_header_controller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_chat_header_controller_test.cpp
)
