# Upload batches and their items in stored form, and the per-user queue document that keeps them.
trivalo_add_test(NAME attachment_upload_queue_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_upload_batch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attachment_upload_queue_test.cpp
)
