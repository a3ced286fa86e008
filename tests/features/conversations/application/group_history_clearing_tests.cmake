# Clearing a group's history for the user after a confirmation: answers, sessions, failures.
trivalo_add_test(NAME group_history_clearing_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_history_clearing_test.cpp
)
