# Peer generation recovery inside the negotiation: the caller's advance and ICE restart, the
# callee's request and adoption, the leases it waits for and the retries of a recovered transport that cannot connect.
trivalo_add_test(NAME calls_generation_recovery_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_peer_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_signaling_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_generation_recovery_test.cpp
)
