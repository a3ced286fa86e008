# The voice-transcript setting: its row's subtitle, when the sheet opens, and what a pick stores.
trivalo_add_test(NAME voice_transcript_preference_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/voice_transcript_preference_tile_test.cpp
)
