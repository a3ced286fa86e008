# The conversation and message REST sources' own rules, against a scripted transport.
trivalo_add_test(NAME conversations_rest_sources_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_scripted_api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/conversations_remote_data_source_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages_remote_data_source_test.cpp
)

# The same sources over the real transport against the development backend.
trivalo_add_test(NAME conversations_rest_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_rest_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/conversations_rest_integration_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages_rest_integration_test.cpp
)
