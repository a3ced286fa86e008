# The device-link screen offscreen, with pictures for a person to look at.
trivalo_add_test(NAME device_link_panel_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_link_panel_ui_test.cpp
)
