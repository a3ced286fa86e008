# The frame around the home page's body, as QML shows it.
trivalo_add_test(NAME build_identity_frame_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/build_identity_frame_ui_test.cpp
)
