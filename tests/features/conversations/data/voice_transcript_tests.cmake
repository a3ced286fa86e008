# Voice transcripts: the fetch with its busy back-off, polling and deadline, one account's queue,
# and the availability answer.
trivalo_add_test(NAME voice_transcript_fetch_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/voice_transcript_fetch_test.cpp
)
