trivalo_add_test(NAME theme_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/scheme_goldens.h
  ${CMAKE_CURRENT_SOURCE_DIR}/scheme_goldens.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/material_color_scheme_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/trivalo_theme_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/trivalo_ui_layout_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/theme_bridge_test.cpp
)
