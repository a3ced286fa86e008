trivalo_add_test(NAME messages_controller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/message_merge_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/messages_controller_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/messages_actions_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/messages_test_support.h
)
