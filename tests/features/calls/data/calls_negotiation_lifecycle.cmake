# The call's negotiation lifecycle while only the ordinary negotiation exists: what it builds and
# starts, the admission gate that admits nothing, and the inert physical application and receipts.
trivalo_add_test(NAME calls_negotiation_lifecycle_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_peer_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_signaling_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_session_negotiation_lifecycle_test.cpp
)
