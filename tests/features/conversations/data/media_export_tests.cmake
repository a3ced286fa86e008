# Saving received photos and videos into Pictures: safe names, the exclusive copy, the services.
trivalo_add_test(NAME media_export_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/media_export_test.cpp
)
