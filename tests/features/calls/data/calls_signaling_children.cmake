# A peer generation's remote and local signaling children over the real engine (on a scripted
# handle) and the real signaling client (on a scripted transport): ordering, holds, screening,
# bounded queues and their endings.
trivalo_add_test(NAME calls_signaling_children_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_peer_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_signaling_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_signaling_children_test.cpp
)
