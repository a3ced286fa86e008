# The message sheet and the default-reaction picker without a window: the rows per message kind,
# the keys and what each does, the dropped choice, the star failure, one save at a time; and the
# chat page opening the sheet and carrying out its choices, on FakeClock over plain-value sources.
trivalo_add_test(NAME chat_actions_sheet_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/actions/message_action_sheet_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/actions/default_reaction_picker_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/actions/chat_page_message_actions_test.cpp
)
# The message sheet and the default-reaction picker offscreen over driven models (PNG files under
# <build>/screenshots/chat-actions/sheet, Portuguese and English, light and dark, two layouts).
trivalo_add_test(NAME chat_actions_sheet_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/actions/message_action_sheet_ui_test.cpp
)
# The message sheet of the live chat against the development backend (and the key store): the
# preferred reaction through the picker, a quick reaction, a star, a reply and an edit.
trivalo_add_test(NAME chat_actions_sheet_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/actions/chat_actions_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
