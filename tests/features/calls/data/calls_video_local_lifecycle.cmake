# The call's local video resources: requests, their dispositions and snapshots over a fake camera
# and fake preview adapters, and the preview presentation and camera control bound to them.
trivalo_add_test(NAME calls_video_local_lifecycle_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_audio_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_local_video_resource_lifecycle_test.cpp
)
