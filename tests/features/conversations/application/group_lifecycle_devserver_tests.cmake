# Three people's apps (each its own process scope, history and session) against the development
# backend: a group followed by every open group screen, its history cleared, direct
# conversations deleted, and a server that repeats a members cursor.
trivalo_add_test(NAME group_lifecycle_devserver_tests LABEL integration TIMEOUT 240 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_lifecycle_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
