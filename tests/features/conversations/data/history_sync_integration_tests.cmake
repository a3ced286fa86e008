# The history-sync repository and coordinator against the development backend.
trivalo_add_test(NAME history_sync_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_rest_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/history_sync_fake_session.h
  ${CMAKE_CURRENT_LIST_DIR}/history_sync_integration_test.cpp
)
