# Two signed-in devices against the development backend: the calls' records, events and
# acknowledgements as the client's own readers take them.
set(_calls_pending_symbols)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/application/direct_call_controller.cpp)
  set(_calls_pending_symbols ${PROJECT_SOURCE_DIR}/tests/features/calls/domain/pending_controller_symbols.cpp)
endif()
trivalo_add_test(NAME call_wire_devserver_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_wire_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_devserver_fixture.h
  ${_calls_pending_symbols}
)
trivalo_add_test(NAME call_repository_devserver_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_repository_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_devserver_fixture.h
  ${_calls_pending_symbols}
)
trivalo_add_test(NAME call_media_application_devserver_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_media_application_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_devserver_fixture.h
  ${_calls_pending_symbols}
)
# The controllers need the controller's own source in the layer.
if(EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/application/direct_call_controller.cpp)
  trivalo_add_test(NAME call_controller_devserver_tests LABEL integration SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/call_controller_devserver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/call_devserver_fixture.h
  )
endif()
# Endpoint leases, readiness and signals need the endpoint and signaling clients in the layer.
if(EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/data/call_endpoint_lease_controller.cpp
   AND EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/data/call_signaling_realtime_client.cpp)
  trivalo_add_test(NAME call_endpoint_signaling_devserver_tests LABEL integration SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/call_endpoint_signaling_devserver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/call_devserver_fixture.h
    ${_calls_pending_symbols}
  )
endif()
