# The chat wallpaper gallery's view-model on FakeClock, with a scripted picker and select.
trivalo_add_test(NAME chat_wallpaper_gallery_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_wallpaper_gallery_model_test.cpp
)
