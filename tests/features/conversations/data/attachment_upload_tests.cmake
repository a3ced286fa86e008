# Sending a picked file: its queued form, the slot, the streamed transfer and its limits.
trivalo_add_test(NAME attachment_upload_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_scripted_api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/attachment_upload_service_test.cpp
)

# A picked file sent through the real HTTP layer to the development backend and fetched back.
trivalo_add_test(NAME attachment_transfer_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_rest_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/attachment_transfer_integration_test.cpp
)
