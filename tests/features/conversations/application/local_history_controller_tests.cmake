# The history controller over real history workers in a temporary folder, a scripted server and
# in-memory bindings, on FakeClock.
trivalo_add_test(NAME local_history_controller_tests LABEL unit TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/local_history_controller_test.cpp
)
