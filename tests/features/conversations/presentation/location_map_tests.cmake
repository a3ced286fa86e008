# The tile map: its maths, the dark tiles, the viewport's placement, gestures and taps, the tiles it
# loads and drops, its flags, and the network tile source (headers, aborts, answers).
trivalo_add_test(NAME chat_point_map_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/map/fake_tile_source.h
  ${CMAKE_CURRENT_LIST_DIR}/location/map/fake_tile_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location/map/chat_map_geometry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location/map/chat_point_map_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location/map/chat_map_tile_source_test.cpp
)
