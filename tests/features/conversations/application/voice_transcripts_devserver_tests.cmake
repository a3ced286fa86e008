# Voice transcripts of the signed-in account against the development backend: a busy answer, a
# pending one, then the transcript under the note; and a server that offers none.
trivalo_add_test(NAME voice_transcripts_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/voice_transcripts_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
