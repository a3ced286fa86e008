# The call's peer connection engine over a scripted handle: its state machine and generation, the
# one-operation gate, attachments, the close order, and the remote video source resolver.
trivalo_add_test(NAME call_peer_connection_engine_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_connection_engine_test.cpp
)
