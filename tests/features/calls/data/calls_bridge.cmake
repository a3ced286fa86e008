# The outbound signaling bridge: the ICE privacy rules over recorded-style descriptions and
# candidates, the generation stamp and the media senders, over a scripted signaling transport.
trivalo_add_test(NAME calls_bridge_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_signaling_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_signaling_outbound_bridge_test.cpp
)

# The same rules over an offer, an answer and the local candidates recorded from the real engine.
trivalo_add_test(NAME calls_privacy_recordings_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_signaling_privacy_recordings_test.cpp
)
