# The signal records, the inbound signaling events, the signal filter and the signaling client
# against a scripted transport; then subscriber readiness over a fake ownership source.
set(_calls_signaling_pending_symbols)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/application/direct_call_controller.cpp)
  set(_calls_signaling_pending_symbols ${PROJECT_SOURCE_DIR}/tests/features/calls/domain/pending_controller_symbols.cpp)
endif()
trivalo_add_test(NAME call_signaling_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_signaling_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_signal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_signaling_realtime_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_signaling_over_realtime_test.cpp
  ${_calls_signaling_pending_symbols}
)
trivalo_add_test(NAME call_signaling_readiness_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_signaling_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_signaling_readiness_test.cpp
  ${_calls_signaling_pending_symbols}
)
