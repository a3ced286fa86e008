# The starred messages page's view-model over scripted stars and message lists, on FakeClock.
trivalo_add_test(NAME starred_messages_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/starred_messages_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/starred_messages_page_model_test.cpp
)
# The page offscreen (PNG files under <build>/screenshots/chat/starred).
trivalo_add_test(NAME starred_messages_page_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/starred_messages_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/starred_messages_page_ui_test.cpp
)
# The page opened from the app's providers over a real history, against the development backend.
trivalo_add_test(NAME starred_messages_page_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/starred_messages_page_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
