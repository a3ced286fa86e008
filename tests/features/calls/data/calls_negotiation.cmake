# The ordinary offer/answer negotiation of a call and its two media leases, over the real engine,
# signaling client, readiness and signaling children, with a scripted handle, socket and lease.
trivalo_add_test(NAME calls_negotiation_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_peer_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_signaling_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_negotiation_coordinator_test.cpp
)
