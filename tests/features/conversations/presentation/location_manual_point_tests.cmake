# The typed-coordinates dialog: its submit rule and its fields, then the dialog offscreen (PNG
# files under <build>/screenshots/location).
trivalo_add_test(NAME manual_point_dialog_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/manual_point/manual_point_dialog_model_test.cpp
)
trivalo_add_test(NAME manual_point_dialog_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/manual_point/manual_point_dialog_ui_test.cpp
)
