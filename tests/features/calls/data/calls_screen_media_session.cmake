# The media session of one screen share over a fake peer and the fake realtime connection: who
# offers, ICE held until the description is acknowledged, the protocol's order, the limits, the
# negotiation time-out and the first failure.
trivalo_add_test(NAME calls_screen_media_session_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_media_session_test.cpp
)
