trivalo_add_test(NAME icons_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/trivalo_icon_painter_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/trivalo_compose_mark_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/icon_sheet_test.cpp)
target_include_directories(icons_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
