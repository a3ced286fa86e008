# The identity's call runtime as the sign-in gate starts it: one runtime per signed-in session in
# API mode, disposed with its lease or the session, and the watchdog fed from the controller.
trivalo_add_test(NAME calls_peer_runtime_provider_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_session_runtime_providers_test.cpp)
