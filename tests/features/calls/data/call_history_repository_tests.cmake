# The call history's repository over a REST client the test answers by hand: the request it sends,
# and how its failures and session changes reach the caller.
trivalo_add_test(NAME call_history_repository_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_history_repository_test.cpp
)
