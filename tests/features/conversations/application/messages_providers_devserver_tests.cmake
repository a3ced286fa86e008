# The open chat's message list bound through its providers to a real history (temporary folder,
# the real key store) and the realtime connection, against the development backend.
trivalo_add_test(NAME messages_providers_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/messages_providers_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
