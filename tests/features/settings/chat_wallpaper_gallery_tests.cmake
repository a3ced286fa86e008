# The chat wallpaper gallery's view-model on FakeClock, with a scripted picker and select.
trivalo_add_test(NAME chat_wallpaper_gallery_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_wallpaper_gallery_model_test.cpp
)
# The galleries over the app's providers: the real preference on fake preferences and a temporary
# folder, the navigator and the messenger.
trivalo_add_test(NAME chat_wallpaper_gallery_sources_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_wallpaper_gallery_sources_test.cpp
)
# The wallpaper page and the compact strip offscreen (PNG files under <build>/screenshots/appearance).
trivalo_add_test(NAME chat_wallpaper_gallery_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_wallpaper_gallery_ui_test.cpp
)
