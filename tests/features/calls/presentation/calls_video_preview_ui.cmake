# The call's own camera preview view over a real engine renderer, offscreen.
trivalo_add_test(NAME calls_video_preview_ui_tests LABEL ui LIBRARIES quorvel_ui quorvel SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_local_video_view_ui_test.cpp)
