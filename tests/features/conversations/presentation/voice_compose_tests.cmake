# The composer's microphone: its gestures and keys, the options and dictation flows, and the
# dictation dialog's states, on FakeClock with a scripted dictation service.
trivalo_add_test(NAME voice_compose_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/voice_compose_action_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voice_dictation_dialog_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voice_compose_test_support.h
)
