trivalo_add_test(NAME wallpaper_paint_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/wallpaper_paint_test.cpp
)
trivalo_add_test(NAME wallpaper_layer_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/wallpaper_layer_ui_test.cpp
)
