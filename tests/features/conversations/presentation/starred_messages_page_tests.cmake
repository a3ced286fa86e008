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
