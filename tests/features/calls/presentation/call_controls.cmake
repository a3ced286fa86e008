# The call controls' rules: the duration text and its ticker, the glyphs' drawing on their grid and
# the icons they stand for, and the sizes of the tiles, the strip and the dock.
trivalo_add_test(NAME call_controls_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_controls_test.cpp)
# The call controls offscreen: tile or round form by where they stand, the strip's scrolling, busy
# and disabled actions, and the running duration.
trivalo_add_test(NAME call_controls_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_controls_ui_test.cpp)
