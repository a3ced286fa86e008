# Downloads of received attachments: one start per id, the download decision, disposal after every
# wait, restoring cached files, and opening a typed read-only copy.
trivalo_add_test(NAME attachment_download_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_download_manager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attachment_file_opener_test.cpp
)
