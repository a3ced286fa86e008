# The call history's controller over a repository the test answers by hand: its states, the
# requests it joins, drops and refuses to start, and the session-bound providers.
trivalo_add_test(NAME call_history_controller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_history_controller_test.cpp
)
