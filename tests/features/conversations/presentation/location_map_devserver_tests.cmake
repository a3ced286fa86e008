# The tile map against the development backend: exactly the visible tiles, asked with the map's
# User-Agent and no credentials, nothing before the map is enabled, and all again on a reload.
trivalo_add_test(NAME chat_point_map_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/map/chat_point_map_devserver_test.cpp
)
