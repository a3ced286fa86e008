# The message sync feed and shared-content readers against a scripted transport.
trivalo_add_test(NAME message_sync_shared_content_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_scripted_api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/message_sync_repository_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shared_content_remote_source_test.cpp
)
