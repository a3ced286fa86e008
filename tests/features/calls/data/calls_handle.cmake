# The relay-only peer connection handle over the fake engine: its configuration, local ICE and
# connection states, remote track rules, bootstrap channel, local media, close order and inbound
# media statistics.
trivalo_add_test(NAME calls_handle_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/quorvel_call_peer_connection_handle_test.cpp
)
