# Polls, contact cards and points from the chat: the poll card's counts and its one vote in
# flight, the poll editor's rules and its send, and the page's structured-message flow with its
# still-current test, on FakeClock over plain-value sources.
trivalo_add_test(NAME chat_polls_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/poll_card_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/poll_editor_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/chat_structured_messages_test.cpp
)
