# The chat's voice playback (the permission test, what stops or re-checks the player, the hand-over
# of a queued note to its sent copy, the notes reported sent, the sender avatar, the page's wiring),
# the voice-note composer (its phases, host events, gestures and lifecycle on FakeClock) and the
# status reply quote (its age on FakeClock, content, states and layout rules), over fakes, and the
# voice bubble's player row (times, speed label, drags, waveform bars) and outline (path, colours,
# width, side of the tail).
trivalo_add_test(NAME chat_voice_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/chat_voice_playback_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/chat_voice_sender_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/chat_voice_page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_recording_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_note_composer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_note_composer_page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/status_quote/status_quote_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/status_quote/chat_status_quote_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/inline_voice_note_controls_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_message_surface_test.cpp
)
# The quote tiles and the voice rows offscreen in the chat's rows (PNG files of each story kind,
# compact and wide, and of a voice note playing and paused under <build>/screenshots/chat-actions/voice),
# the voice-note composer in the chat page: each phase and notice under <build>/screenshots/voice/recording,
# and the voice bubbles in each player state, right to left, narrow and with large text under
# <build>/screenshots/voice/playback.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_voice_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/status_quote/status_quote_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/chat_voice_ui_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_recording_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_note_composer_ui_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_playback_ui_test.cpp
  LIBRARIES Qt6::Test
)
# The demo chat's reply to a story, read from the development backend into the chat's rows.
trivalo_add_test(NAME chat_voice_devserver_tests LABEL integration TIMEOUT 120 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/status_quote/demo_status_reply_devserver_test.cpp
)
# The inline voice-note player over a fake transport, cache and staged files on FakeClock:
# operation sequences and their transport calls, the memories' bounds, the staged hand-over.
trivalo_add_test(NAME inline_voice_note_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/inline_voice_controller_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/inline_voice_note_controller_test.cpp
  LIBRARIES Qt6::Test
)
# The local voice-note transport on this machine: its refusals, its 200 ms position beat on
# FakeClock, and real AAC notes heard at a private sound server's output, paused, resumed and
# played at 2×.
trivalo_add_test(NAME local_voice_transport_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/local_voice_note_transport_test.cpp
  LIBRARIES PkgConfig::TRIVALO_GSTREAMER
)
# Ana's voice note through the development backend, played by Rui's chat player from his
# attachment cache on a private sound server: heard, paused and resumed, and played at 2×.
trivalo_add_test(NAME voice_playback_devserver_tests LABEL integration TIMEOUT 240 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../data/conversations_rest_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_playback_devserver_test.cpp
  LIBRARIES PkgConfig::TRIVALO_GSTREAMER
)
