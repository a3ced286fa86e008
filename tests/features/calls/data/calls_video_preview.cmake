# The local preview's renderer over the real engine renderer answered by the fake engine (its
# request sequences, phases and first failure), and the presentation the call screen watches.
trivalo_add_test(NAME calls_video_preview_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_binding_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_local_video_renderer_test.cpp
)
