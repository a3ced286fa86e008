# The tile map offscreen over fake tile sources: the loading notice, the tiles in light and dark,
# the reload button, a map enabled later and a tap (PNG files under <build>/screenshots/location).
trivalo_add_test(NAME chat_point_map_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/map/fake_tile_source.h
  ${CMAKE_CURRENT_LIST_DIR}/location/map/fake_tile_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location/map/chat_point_map_ui_test.cpp
)
