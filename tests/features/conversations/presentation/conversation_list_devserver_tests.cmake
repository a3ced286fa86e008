# The conversation list against the development backend's demo home: the synced history as the
# list's rows, an answer that moves a row, the new conversation page finding a person, and a
# group archived and pinned through the list's actions.
trivalo_add_test(NAME conversation_list_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
