# The attachment sheet's entries and grid, the panorama button's answers, and the local mode's
# simulated attachments on the chat page.
trivalo_add_test(NAME attachment_chooser_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/attachment_chooser_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/local_attachments_page_test.cpp
)
# The attachment sheet and the local preview page offscreen (PNG files under
# <build>/screenshots/attachments).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME attachment_chooser_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/attachment_chooser_ui_test.cpp
  LIBRARIES Qt6::Test
)
