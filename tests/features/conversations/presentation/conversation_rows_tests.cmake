# The list's rows, archived section and empty state as the delegates read them, over fake sources.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME conversation_rows_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_rows_test.cpp
  LIBRARIES Qt6::Test
)
# Rows of every kind in a list view offscreen, in every look (PNG files under <build>/screenshots/home).
trivalo_add_test(NAME conversation_rows_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_rows_ui_test.cpp
  LIBRARIES Qt6::Test
)
