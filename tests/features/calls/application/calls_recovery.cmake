# The foreground source and the recovery driver that keeps an accepted call alive across realtime
# disconnects, over the real call controller with a scripted repository and a fake app lifecycle.
trivalo_add_test(NAME calls_session_recovery_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_call_controller_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_session_recovery_test.cpp
)
