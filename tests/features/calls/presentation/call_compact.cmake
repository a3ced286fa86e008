find_package(Qt6 REQUIRED COMPONENTS Test)
# The minimized call: the floating card's place over resizes and drags, and the compact tile's
# sizes and texts.
trivalo_add_test(NAME call_compact_tests LABEL unit LIBRARIES Qt6::Test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_compact_placement_test.cpp)
# The floating call window and the compact tile offscreen: the keyboard stays with the screen
# beneath, the card follows the pointer, the tile's buttons and the minimize button.
trivalo_add_test(NAME call_compact_ui_tests LABEL ui LIBRARIES Qt6::Test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_compact_ui_test.cpp)
