# The call records, the media state and its ordering, the controller's state value and the value
# rules every call client judges its acknowledgements with.
set(_calls_pending_symbols)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/application/direct_call_controller.cpp)
  set(_calls_pending_symbols ${CMAKE_CURRENT_LIST_DIR}/pending_controller_symbols.cpp)
endif()
trivalo_add_test(NAME call_records_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_media_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_realtime_acknowledgement_test.cpp
  ${_calls_pending_symbols}
)
