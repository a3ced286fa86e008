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

# The repository as its providers build it for a signed-in user: lists read from a real history in
# a temporary folder (its key in the real key store), changes against the development backend.
trivalo_add_test(NAME direct_conversation_lifecycle_history_integration_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_conversation_lifecycle_history_integration_test.cpp
)
