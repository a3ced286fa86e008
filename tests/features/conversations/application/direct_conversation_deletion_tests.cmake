# Removing direct conversations after a confirmation: order, the first failure, read-backs, sessions.
trivalo_add_test(NAME direct_conversation_deletion_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_conversation_deletion_test.cpp
)
