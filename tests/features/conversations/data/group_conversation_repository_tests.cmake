# The group repository's requests, local refusals and error tables against a scripted transport,
# and its provider's session binding over the session fakes.
trivalo_add_test(NAME group_conversation_repository_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_scripted_api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/group_conversation_repository_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/group_conversation_providers_test.cpp
)
