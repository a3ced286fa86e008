# The call repository over a scripted REST client, and the media state client over a fake
# realtime transport, on the fake clock.
set(_call_repository_pending_symbols)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/application/direct_call_controller.cpp)
  set(_call_repository_pending_symbols ${PROJECT_SOURCE_DIR}/tests/features/calls/domain/pending_controller_symbols.cpp)
endif()
trivalo_add_test(NAME call_repository_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_repository_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/remote_direct_call_repository_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_realtime_client_test.cpp
  ${_call_repository_pending_symbols}
)
