# The archive settings: the body's rules, each write's path and body, and when they are read again.
trivalo_add_test(NAME archive_preferences_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/archive_preferences_test.cpp
)
