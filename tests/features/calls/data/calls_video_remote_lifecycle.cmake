# The remote video resources of one peer session: requests, flights, releases and disposal over
# real renderers answered by the fake engine.
trivalo_add_test(NAME calls_video_remote_lifecycle_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_binding_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_remote_video_resource_lifecycle_test.cpp
)
