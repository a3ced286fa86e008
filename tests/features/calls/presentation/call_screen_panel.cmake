find_package(Qt6 REQUIRED COMPONENTS Test)
# The screen-share panel and source dialog over a fake runtime: the notices in their order, the
# buttons and toolbar action by slot and state, the dialog's road to a request, failed operations.
trivalo_add_test(NAME call_screen_panel_tests LABEL unit LIBRARIES Qt6::Test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_panel_test.cpp)
# The panel and the source dialog offscreen, in Portuguese and English, light and dark: every
# notice with its buttons, the dialog's road to a request, the thumbnail (pictures saved).
trivalo_add_test(NAME call_screen_panel_ui_tests LABEL ui LIBRARIES Qt6::Test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_panel_ui_test.cpp)
# The panel's face of the session's real screen runtime: the shown controller of the page's own
# call read as it is, another call's neither shown nor driven, the share action through the runtime.
trivalo_add_test(NAME call_screen_runtime_panel_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_runtime_panel_test.cpp)
