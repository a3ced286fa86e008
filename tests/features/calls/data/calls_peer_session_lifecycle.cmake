# The lifecycle of one accepted call: when its peer session starts, survives, ends or is torn down,
# and how a peer session that failed while setting up is tried again.
trivalo_add_test(NAME calls_peer_session_lifecycle_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_session_lifecycle_coordinator_test.cpp
)
