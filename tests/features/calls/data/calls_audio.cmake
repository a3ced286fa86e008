# The microphone of a call: the capture's lifecycle over a fake adapter, the adapter and track over
# the fake engine (acknowledged mute changes), the mute button's state holder over a stand-in peer
# audio, and the speakerphone that this desktop build never switches.
trivalo_add_test(NAME calls_audio_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_audio_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_local_audio_capture_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_local_audio_mute_controller_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_local_speakerphone_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quorvel_call_local_audio_test.cpp
)
