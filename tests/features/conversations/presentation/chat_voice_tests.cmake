# The chat's voice playback (the permission test, what stops or re-checks the player, the hand-over
# of a queued note to its sent copy, the notes reported sent, the sender avatar, the page's wiring)
# and the status reply quote (its age on FakeClock, content, states and layout rules), over fakes.
trivalo_add_test(NAME chat_voice_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/chat_voice_playback_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/chat_voice_sender_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/chat_voice_page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/status_quote/chat_status_quote_test.cpp
)
