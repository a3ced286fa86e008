# Voice transcripts under received notes: when a chat shows them, each mode's road (automatic,
# manual with its confirmation), failures and their lines, results dropped after a change of
# mode, account or chat, and which rows offer them; over a fake account on FakeClock.
trivalo_add_test(NAME voice_transcripts_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/transcripts/fake_voice_transcript_account.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/transcripts/voice_note_transcript_test.cpp
)
