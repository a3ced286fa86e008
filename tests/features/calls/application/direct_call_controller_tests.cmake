# The call controller: its operations, the merge of call records and events, device ownership,
# media and disposal; then its authoritative reads, recovery requests and the ringing poll.
trivalo_add_test(NAME direct_call_controller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_controller_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_controller_test.cpp
)
trivalo_add_test(NAME direct_call_recovery_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_controller_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_recovery_test.cpp
)
