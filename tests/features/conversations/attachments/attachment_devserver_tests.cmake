# Attachments against the development backend with real files in temporary folders: batches sent
# through the session's upload manager (with failures at each step and retry, a process ended
# mid-upload and restarted, a staged camera photo), and received files downloaded, opened through a
# faked desktop launcher and saved into a temporary Pictures folder, by hand and automatically.
trivalo_add_test(NAME attachment_devserver_tests LABEL integration TIMEOUT 240 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_devserver_support.h
  ${CMAKE_CURRENT_LIST_DIR}/attachment_uploads_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/received_attachments_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
