# The upload manager: every step stored before the next, failure or cancel at each wait, the end
# of the session, restarts from each stored status, retries, and staging of captured files.
trivalo_add_test(NAME attachment_upload_manager_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_upload_manager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attachment_upload_manager_provider_test.cpp
)
