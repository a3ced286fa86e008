# The realtime source against a scripted socket and the fake clock.
trivalo_add_test(NAME realtime_connection_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/remote_realtime_data_source_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/socket_gateway_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/realtime_fake_socket.h)

# Two real clients against the development backend.
trivalo_add_test(NAME realtime_connection_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/realtime_devserver_test.cpp)
