# The composer's microphone: its gestures and keys, the options and dictation flows, and the
# dictation dialog's states, on FakeClock with a scripted dictation service.
trivalo_add_test(NAME voice_compose_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/voice_compose_action_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voice_dictation_dialog_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voice_compose_test_support.h
)
# The microphone, its options and the dictation dialog in the chat page offscreen (PNG files under
# <build>/screenshots/voice/compose).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME voice_compose_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice_compose/voice_compose_ui_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voice_compose_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_recording_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  LIBRARIES Qt6::Test
)
