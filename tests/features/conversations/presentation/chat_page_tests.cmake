# The chat page's state without a window: the observation and its unseen counter, chat-active,
# the session listener, masking, the enable flags, the call start, the suggestion, the body and the
# stand-in send, on FakeClock over plain-value sources.
trivalo_add_test(NAME chat_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_model_test.cpp
)
