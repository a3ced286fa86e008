# TURN credentials: the record's rules and redaction, and the realtime client's fetch over a fake
# transport (acknowledgements, emit failures, disconnects and disposal while a fetch waits), and the
# client over the real realtime data source with a fake socket.
set(_calls_turn_pending_symbols)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/application/direct_call_controller.cpp)
  set(_calls_turn_pending_symbols ${CMAKE_CURRENT_LIST_DIR}/../domain/pending_controller_symbols.cpp)
endif()
trivalo_add_test(NAME call_turn_credentials_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_turn_credentials_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_turn_credentials_realtime_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_turn_credentials_remote_transport_test.cpp
  ${_calls_turn_pending_symbols}
)
