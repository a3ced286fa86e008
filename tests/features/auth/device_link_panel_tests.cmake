# The device-link screen's drawing and rules: QR modules, countdown, layout and accent.
trivalo_add_test(NAME device_link_panel_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_link_panel_test.cpp
)
