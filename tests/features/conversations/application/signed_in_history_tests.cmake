# Signed in against the development backend as the root wires the app: the history in a temporary
# folder with the real key store, the outbox and the realtime connection, on FakeClock.
trivalo_add_test(NAME signed_in_history_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/signed_in_history_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
