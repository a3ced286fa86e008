# The chat wallpaper's preference: stored forms, selections and their files on a temporary folder,
# picture normalisation at its limits, and the account's provider.
trivalo_add_test(NAME chat_wallpaper_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/chat_wallpaper_test.cpp
)
