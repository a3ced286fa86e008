# The call endpoint lease: its requests and acknowledgements, the pair readiness wait, and the
# lease controller's timelines (renewal, loss, re-claim, release, ownership) on a fake clock.
set(_call_endpoint_pending_symbols)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/application/direct_call_controller.cpp)
  set(_call_endpoint_pending_symbols ${PROJECT_SOURCE_DIR}/tests/features/calls/domain/pending_controller_symbols.cpp)
endif()
trivalo_add_test(NAME call_endpoint_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_endpoint_fake_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/call_endpoint_realtime_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_endpoint_lease_controller_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_endpoint_remote_transport_test.cpp
  ${_call_endpoint_pending_symbols}
)
