# The screen share's own relay-only peer connection over the fake engine: its configuration,
# creation checks, capture and track rules, local ICE, remote track rules and release order.
trivalo_add_test(NAME calls_screen_peer_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/quorvel_call_screen_peer_test.cpp
)
