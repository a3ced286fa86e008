# The call's negotiation lifecycle: what it builds and starts for each role, the eligibility it
# reports, the admission gate of physical media changes, and the inert physical application and
# receipts.
trivalo_add_test(NAME calls_negotiation_lifecycle_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_peer_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_signaling_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_negotiation_test_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/call_media_physical_mutation_admission_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_session_negotiation_lifecycle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_session_negotiation_lifecycle_flow_test.cpp
)
