# The caller's renegotiation runtime over fake readers and hand-answered steps, with the real
# eligibility coordinator and the leases of a settled ordinary negotiation.
trivalo_add_test(NAME call_media_negotiation_runtime_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/negotiation_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/../call_negotiation_test_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../fake_call_peer_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/../fake_call_signaling_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_media_negotiation_runtime_test.cpp
)
