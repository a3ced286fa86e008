trivalo_add_test(NAME history_worker_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/history_worker_test.cpp
  LIBRARIES trivalo_local_history)
