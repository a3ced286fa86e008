# Where the maps' tiles come from: the template's rules and the development backend's default.
trivalo_add_test(NAME map_tile_settings_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/map_tile_settings_test.cpp
)
