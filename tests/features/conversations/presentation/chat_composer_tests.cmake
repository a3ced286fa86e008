# The chat's composer: the send path, drafts and typing in scope, edits and the control rules, on
# FakeClock with scripted saves, sends and enqueues.
trivalo_add_test(NAME chat_composer_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_composer_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_composer_model_test.cpp
)
# The composer bar and its banners offscreen (PNG files under <build>/screenshots/chat/composer).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_composer_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_composer_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_composer_ui_test.cpp
  LIBRARIES Qt6::Test
)
# The composer built from the app's providers over a real history and outbox, against the
# development backend: a reply through the outbox and an edit.
trivalo_add_test(NAME chat_composer_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_composer_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
