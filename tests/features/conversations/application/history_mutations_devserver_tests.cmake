# Hiding a message and clearing a group's history for the signed-in user, bound through the
# session's providers to a real history (temporary folder, the real key store), against the
# development backend.
trivalo_add_test(NAME history_mutations_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_mutations_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
