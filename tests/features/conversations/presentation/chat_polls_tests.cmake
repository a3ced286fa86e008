# Polls, contact cards and points from the chat: the poll card's counts and its one vote in
# flight, the poll editor's rules and its send, and the page's structured-message flow with its
# still-current test, on FakeClock over plain-value sources.
trivalo_add_test(NAME chat_polls_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/structured_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/poll_card_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/poll_editor_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/chat_structured_messages_test.cpp
)
# The polls offscreen: a poll card in the chat taking a vote, the poll editor's fields, errors and
# sending state (PNG files under <build>/screenshots/chat-actions/polls).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_polls_ui_tests LABEL ui TIMEOUT 600 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/structured_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/chat_polls_ui_test.cpp
  LIBRARIES Qt6::Test
)
# Against the development backend (and the key store): a poll written in the editor the chat
# opens, sent, and voted on from its card and by the other person.
trivalo_add_test(NAME chat_polls_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/structured/chat_polls_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
