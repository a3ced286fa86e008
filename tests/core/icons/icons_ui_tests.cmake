trivalo_add_test(NAME icons_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/icons_qml_test.cpp)
