# Starts the app in an offscreen window.
trivalo_add_test(NAME app_entry_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/app_entry_point_test.cpp
)
