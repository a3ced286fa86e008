# Sending a picked file: its queued form, the slot, the streamed transfer and its limits.
trivalo_add_test(NAME attachment_upload_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_scripted_api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/attachment_upload_service_test.cpp
)
