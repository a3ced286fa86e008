# Saving received photos and videos into Pictures: by hand through the save controllers, and
# automatically while the user's switch is on.
trivalo_add_test(NAME attachment_saving_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_saving_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/media_export_controllers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/received_media_handler_test.cpp
)
