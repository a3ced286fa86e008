# Media application receipts: the operation's identity, the strict reply and the client over the
# realtime connection (a fake socket).
# Until the call controller's source lands, the layer's meta-object code still names its destructor.
set(_call_media_application_tests_pending)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/application/direct_call_controller.cpp)
  set(_call_media_application_tests_pending ${PROJECT_SOURCE_DIR}/tests/features/calls/domain/pending_controller_symbols.cpp)
endif()
trivalo_add_test(NAME call_media_application_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_media_application_test.cpp
  ${_call_media_application_tests_pending}
)
