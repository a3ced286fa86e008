# The direct-conversation lifecycle source: its own rules against a scripted transport, then the
# real transport against the development backend.
trivalo_add_test(NAME direct_conversation_lifecycle_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_scripted_api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_conversation_lifecycle_remote_data_source_test.cpp
)
trivalo_add_test(NAME direct_conversation_lifecycle_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_rest_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_conversation_lifecycle_integration_test.cpp
)
