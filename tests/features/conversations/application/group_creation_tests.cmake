# The group creation controller over held searches and creations: which texts search, stale and
# late answers, the results' filtering, the participant cap, the submit rules and the request.
trivalo_add_test(NAME group_creation_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_creation_controller_test.cpp
)
