# The group repository and the shared-content source over the real transport against the
# development backend.
trivalo_add_test(NAME group_shared_content_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_rest_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/group_conversation_integration_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shared_content_integration_test.cpp
)
