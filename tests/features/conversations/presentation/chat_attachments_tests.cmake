# The chat's attachments: the type tables and the file-count rule, one action at a time, the
# caption taken from the composer, the camera and sticker paths with their checks, the sticker
# picker and the panorama attachment button, over an in-memory upload queue with fake transfers,
# on FakeClock.
trivalo_add_test(NAME chat_attachments_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachments_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachment_types_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_attachments_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_sticker_picker_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/attachments/chat_upload_queue_test.cpp
)
