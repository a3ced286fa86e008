# The history-sync protocol's parsers, the repository's rules and the coordinator's passes,
# without a server.
trivalo_add_test(NAME history_sync_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_sync_wire_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/conversations_scripted_api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/history_sync_fake_session.h
  ${CMAKE_CURRENT_LIST_DIR}/history_sync_protocol_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_sync_repository_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_sync_coordinator_test.cpp
)
