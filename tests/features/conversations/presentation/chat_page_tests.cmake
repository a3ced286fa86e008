# The chat page's state without a window: the observation and its unseen counter, chat-active,
# the session listener, masking, the enable flags, the call start, the suggestion, the body, the
# composer it owns, the rows it builds, and the header, availability, pinned bar and group loaders
# it feeds, on FakeClock over plain-value sources.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_sources_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_header_test.cpp
  LIBRARIES Qt6::Test
)
# The chat page offscreen over plain-value sources (chat_page_ui_fixture.h), in four programs that
# run side by side: under the sanitizers their several hundred screenshots took ten minutes in one.
# The states and the list: loading, error, empty, the list with the unseen button, the suggestion and
# the upload tiles, signed out and masked, following answers and older pages (PNG files under
# <build>/screenshots/chat/page).
trivalo_add_test(NAME chat_page_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_ui_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_ui_test.cpp
)
# Every kind of row over the wallpaper, direct and in a group.
trivalo_add_test(NAME chat_page_rows_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_ui_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_rows_ui_test.cpp
)
# The header's presence, typing and group line, the paused connection's notice and the pinned bar
# (under <build>/screenshots/chat/page-header).
trivalo_add_test(NAME chat_page_header_ui_tests LABEL ui TIMEOUT 600 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_ui_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_header_ui_test.cpp
)
# The page's composer with its banners and states, and the emoji button (under
# <build>/screenshots/chat/page-composer).
trivalo_add_test(NAME chat_page_composer_ui_tests LABEL ui TIMEOUT 600 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_ui_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_composer_ui_test.cpp
)
# The live chat in the home's pane against the development backend (and the key store): the
# session's messages, the active chat and a text through the outbox; a group's header and members;
# unblocking the person the demo account blocked.
trivalo_add_test(NAME chat_page_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
