# The media mode controls: guards, the intent, ownership after every wait and the outcome judged
# on the controller's authoritative state (a scripted transport and controller state).
# Until the call controller's source lands, the layer's meta-object code still names its destructor.
set(_call_media_controls_tests_pending)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/app/features/calls/application/direct_call_controller.cpp)
  set(_call_media_controls_tests_pending ${PROJECT_SOURCE_DIR}/tests/features/calls/domain/pending_controller_symbols.cpp)
endif()
trivalo_add_test(NAME call_media_controls_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_media_controls_test.cpp
  ${_call_media_controls_tests_pending}
)
