# What the local registries forget after a confirmed deletion, and for which session.
trivalo_add_test(NAME message_deletion_cache_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/message_deletion_cache_test.cpp
)
# The drafts store's keys (bare ids, an owner's full keys) and the store each owner gets.
trivalo_add_test(NAME conversation_drafts_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_drafts_test.cpp
)
