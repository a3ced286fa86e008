# A contact link's page offscreen over a chat page on plain-value sources: the chat with the link's
# owner, whose header menu adds the contact (PNG files under <build>/screenshots/contacts).
trivalo_add_test(NAME linked_chat_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/menu/chat_header_menu_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/linked/linked_chat_ui_test.cpp
)
