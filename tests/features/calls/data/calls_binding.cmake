# The exact video sender owners, their capabilities and selection, the peer video binding and the
# remote video reference, over the real engine objects answered by the fake engine.
trivalo_add_test(NAME calls_binding_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calls_binding_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/exact_video_sender_mutation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quorvel_call_peer_video_binding_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quorvel_call_remote_video_media_test.cpp
)
