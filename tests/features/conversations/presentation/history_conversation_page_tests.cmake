# The retained chat's view-model and the outbox helpers it reads, on FakeClock with scripted
# history reads and enqueues.
trivalo_add_test(NAME history_conversation_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_conversation_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/local_outbox_helpers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_conversation_page_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_conversation_page_sources_test.cpp
)
# The retained chat page offscreen (PNG files under <build>/screenshots/history_conversation).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME history_conversation_page_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_conversation_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/history_conversation_page_ui_test.cpp
  LIBRARIES Qt6::Test
)
# The page built from the app's providers over a real history and outbox, against the development
# backend.
trivalo_add_test(NAME history_conversation_page_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_conversation_page_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
