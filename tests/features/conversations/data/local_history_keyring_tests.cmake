# A history opened through the worker with the real key store (run under scripts/with-secret-service).
trivalo_add_test(NAME local_history_keyring_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/keyring_history_folder.h
  ${CMAKE_CURRENT_LIST_DIR}/local_history_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/local_history_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_factory_keyring_test.cpp
)
