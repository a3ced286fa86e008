# The screen-share signal records, their layout check, and the screen signal client against a
# scripted transport.
trivalo_add_test(NAME call_screen_signal_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_call_screen_signal_connection.h
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_signal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_signal_client_test.cpp
)
