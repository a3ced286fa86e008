# The group members controller over a fake list and event stream: event sequences, the delivery
# window, removal and re-add, loads racing with changes, the repeated cursor, the own profile.
trivalo_add_test(NAME group_members_controller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_members_controller_test.cpp
)
