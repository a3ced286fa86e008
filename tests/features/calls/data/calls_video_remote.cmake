# The remote picture of a call: its renderer over the engine renderer answered by the fake engine,
# and the presentation the call screen follows.
trivalo_add_test(NAME calls_video_remote_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_binding_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_remote_video_renderer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_remote_video_presentation_test.cpp
)

# The view the call screen draws the remote picture with, offscreen.
trivalo_add_test(NAME calls_video_remote_view_ui_tests LABEL ui LIBRARIES quorvel_ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_remote_video_view_ui_test.cpp
)
