# Transcripts under received voice notes (each state, the manual mode's question) and the setting's
# row and sheet, offscreen: PNG files in Portuguese and English, light and dark, under
# <build>/screenshots/voice/playback.
trivalo_add_test(NAME voice_transcripts_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/transcripts/fake_voice_transcript_account.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/voice/voice_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/transcripts/voice_transcripts_ui_test.cpp
)
