# Photo validation, the file picker and the avatar upload client, over fakes.
trivalo_add_test(NAME avatar_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/avatar_photo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_avatar_repository_test.cpp
)
