# The open chat's rows and the list helpers they use (identities, groups, replies, the displayed
# list, reference clean-up), over small fixtures and FakeClock.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_message_rows_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/rows/chat_message_identity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/rows/chat_message_helpers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/rows/chat_message_rows_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/rows/chat_message_rows_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/rows/chat_message_rows_feed_test.cpp
  LIBRARIES Qt6::Test
)
