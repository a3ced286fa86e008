# What the settings give the attachments: the automatic-download choices, the providers of the
# automatic saving and the save buttons beside photos and videos.
trivalo_add_test(NAME attachment_settings_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_saving_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/media_auto_download_repository_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/received_media_providers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_save_buttons_test.cpp
)
