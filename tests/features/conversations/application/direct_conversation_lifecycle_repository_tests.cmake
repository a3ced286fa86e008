# The direct-conversation list state: changes, re-reads, block statuses, realtime patches, mute
# expiry and the history scope loader, on the fake clock.
trivalo_add_test(NAME direct_conversation_lifecycle_repository_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_conversation_lifecycle_repository_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_history_scope_loader_test.cpp
)

# Changes through the repository against the development backend, and a block seen by the peer.
trivalo_add_test(NAME direct_conversation_lifecycle_repository_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_conversation_lifecycle_integration_test.cpp
)
