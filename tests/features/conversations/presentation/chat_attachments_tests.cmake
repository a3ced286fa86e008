# The chat's attachments: the type tables and the file-count rule, one action at a time, the
# caption taken from the composer, the camera and sticker paths with their checks, the sticker
# picker, the panorama attachment button and the batch rows (cancel, retry, a restart), over the
# upload manager with its stored queue in memory and fake transfers, on FakeClock.
trivalo_add_test(NAME chat_attachments_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachments_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachment_types_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachments_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_sticker_picker_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_upload_rows_test.cpp
)
# The attachment flows on the chat page offscreen: the batch rows (PNG files under
# <build>/screenshots/attachments), the sticker picker and the panorama attachment sheet (under
# <build>/screenshots/chat-actions/attach).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME chat_attachments_ui_tests LABEL ui TIMEOUT 600 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachments_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachments_ui_test.cpp
  LIBRARIES Qt6::Test
)
# The attachment flows against the development backend: a picked file, a camera photo and a
# favourite sticker through the session's upload manager.
trivalo_add_test(NAME chat_attachments_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachments_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachments_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
