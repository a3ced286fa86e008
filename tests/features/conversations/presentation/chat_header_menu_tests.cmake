# The chat header's menu over a chat page on plain-value sources: the entries of each kind of chat,
# the contact save, the info page with its answers (and the retained page offline), the starred
# messages, deleting and clearing, the group's title, the info page's own answers, and the
# device's network as the product's sources follow it.
trivalo_add_test(NAME chat_header_menu_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/menu/chat_header_menu_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/menu/chat_header_menu_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/menu/chat_header_menu_sources_test.cpp
)
# The header menu of each kind of chat, the delete confirmation and the info page offscreen (PNG
# files under <build>/screenshots/chat-actions/menu, both languages and brightnesses, in
# graphite_copper and panorama_dark).
trivalo_add_test(NAME chat_header_menu_ui_tests LABEL ui TIMEOUT 600 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/menu/chat_header_menu_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/menu/chat_header_menu_ui_test.cpp
)
# The header menu's round trips against the development backend (and the key store): saving the
# peer as a contact, the entry's absence for a conversation the server does not know, the info
# route's search answer, and deleting the conversation after its confirmation.
trivalo_add_test(NAME chat_header_menu_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/menu/chat_header_menu_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ruis_chat_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
