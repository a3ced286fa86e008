# The realtime connection following the session and the history realtime bootstrap, over scripted
# sockets and the fake clock; and both against the development backend.
trivalo_add_test(NAME realtime_history_sync_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/realtime_history_sync_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/realtime_fake_socket.h)

trivalo_add_test(NAME realtime_history_sync_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/realtime_history_sync_devserver_test.cpp)
