# The peer session's video over a scripted peer connection and stand-ins for the two video
# resource lifecycles: start order and milestones, the camera-less start, failures, the pause and
# resume of automatic remote attachment, and the release.
trivalo_add_test(NAME calls_video_coordinator_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_audio_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_peer_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_video_coordinator_test.cpp
)
