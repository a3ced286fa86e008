# The group details controller over a fake conversation list: what each role may do, every change
# refused, succeeding, failing and outlived, overtaken loads, the list's cache and removals taken
# up; and its provider over a real conversation list.
trivalo_add_test(NAME group_details_controller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_details_controller_test.cpp
)
