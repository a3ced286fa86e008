# The conversation repository over both source pairs, and the offline text queue.
trivalo_add_test(NAME conversation_repository_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_repository_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/offline_message_queue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conversation_repository_providers_test.cpp
)

# User search, polls and contact cards through the repository against the development backend.
trivalo_add_test(NAME conversation_repository_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_rest_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/conversation_repository_integration_test.cpp
)
