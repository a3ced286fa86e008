# The list's ordering, filtering, search, folders, selection and batch routing as plain functions
# over summaries.
trivalo_add_test(NAME conversation_list_rules_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_batch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localized_message_preview_test.cpp
)
