# The call presentation over a real navigator and a real call controller on a fake clock: which
# route each call situation gives, the terminal close, minimizing and restoring, re-pushing, and
# calls of other people.
trivalo_add_test(NAME call_presentation_coordinator_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_presentation_coordinator_test.cpp)
