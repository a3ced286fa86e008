# The outbox controller on FakeClock over a real history store in a temporary folder, a scripted
# REST client and the providers that bind it to the history and the realtime connection.
trivalo_add_test(NAME local_outbox_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/local_outbox_controller_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_outbox_providers_test.cpp
)
