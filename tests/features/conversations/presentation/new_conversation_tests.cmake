# The new-conversation page's view-model on FakeClock with scripted searches, directory pages and
# conversation openings.
trivalo_add_test(NAME new_conversation_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/new_conversation_page_model_test.cpp
)
# The page offscreen, in both languages and brightnesses (PNG files under <build>/screenshots/home).
trivalo_add_test(NAME new_conversation_page_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/new_conversation_page_ui_test.cpp
)
