# The screen-share consent controller over the real control client and a scripted connection:
# serialised commands, late results, reconciliation, events of other calls, the invitation's
# deadline on the fake clock, and the end of control on a disconnect.
trivalo_add_test(NAME call_screen_consent_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_consent_controller_test.cpp
)
