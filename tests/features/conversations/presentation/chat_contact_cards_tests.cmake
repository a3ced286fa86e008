# The chat's contact cards without a window: what a card shows and reads in each host state, the
# unavailable answers, the call question's name, the call and message actions with their currency
# and the expected conversation, the shared contact sheet; and the contact share page's loading,
# rows, search and review, on FakeClock over scripted sources.
trivalo_add_test(NAME chat_contact_cards_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/cards/contact_cards_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/cards/chat_contact_card_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/cards/chat_contact_share_page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/cards/chat_page_contact_cards_test.cpp
)
# The contact cards in bubbles, the shared contact sheet, the call question and the contact share
# page with its review offscreen (PNG files under <build>/screenshots/chat-actions/cards).
trivalo_add_test(NAME chat_contact_cards_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/cards/contact_cards_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/cards/chat_contact_cards_ui_test.cpp
)
# The contact cards and the share page over the app's providers against the development backend
# (and the key store): a saved contact shared into a chat, a repeated cursor, and a received card
# read, saved and opened.
trivalo_add_test(NAME chat_contact_cards_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/cards/chat_contact_cards_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
