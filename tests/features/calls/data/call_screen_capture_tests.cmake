# The screen capture catalogue, its capture requests, and the frame controller showing a shared screen.
trivalo_add_test(NAME call_screen_capture_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_capture_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_frame_controller_test.cpp
)
