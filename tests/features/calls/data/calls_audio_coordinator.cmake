# The peer session's audio over a scripted peer connection and a fake microphone: start, capture
# and attachment, the remote audio watch, acknowledged mute changes, failures and the release.
trivalo_add_test(NAME calls_audio_coordinator_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_audio_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_peer_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_audio_coordinator_test.cpp
)
