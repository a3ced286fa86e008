# The call history's records: the strict reader of items and pages with its exact messages, and
# the de-duplication of pages by call id.
trivalo_add_test(NAME call_history_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_history_test.cpp
)
