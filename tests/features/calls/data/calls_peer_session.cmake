# The peer session of an accepted call over a scripted peer connection, fake realtime transports
# and stand-ins for the negotiation and screen sharing: the set-up order, a failure at each phase,
# the teardown order with its bounded waits, and the loss of the endpoint lease.
trivalo_add_test(NAME calls_peer_session_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_audio_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_peer_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_session_coordinator_test.cpp
)
