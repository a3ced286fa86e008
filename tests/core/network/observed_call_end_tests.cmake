# The REST transport's reports of an observed end-call request, against the fake HTTP layer.
trivalo_add_test(NAME observed_call_end_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/observed_call_end_test.cpp
)
