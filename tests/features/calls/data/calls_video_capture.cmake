# The camera of a call: the capture's lifecycle, its refusals and its camera switch over the fake
# engine, and the probe that tells a computer without a camera.
trivalo_add_test(NAME calls_video_capture_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_audio_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_local_video_capture_test.cpp
)
trivalo_add_test(NAME calls_video_camera_controller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_audio_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_local_video_camera_controller_test.cpp
)
