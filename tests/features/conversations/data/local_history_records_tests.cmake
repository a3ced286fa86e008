# Scope, key and installation records of the local history, over an in-memory key store.
trivalo_add_test(NAME local_history_records_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/local_history_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/local_history_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_key_records_test.cpp
)
