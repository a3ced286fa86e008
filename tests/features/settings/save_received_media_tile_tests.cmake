# The switch that copies received photos and videos into Pictures: what it stores, when it can be
# changed, and what it says after a failure.
trivalo_add_test(NAME save_received_media_tile_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/save_received_media_tile_test.cpp
)
trivalo_add_test(NAME save_received_media_tile_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/save_received_media_tile_ui_test.cpp
)
