# The screen runtime over scripted control, signal and relay-credential connections, screen peers
# on the fake engine and fake renderers: the peer it keeps and the stream it shows, late peers,
# the first-frame watchdog, the enlarged view, a picture that cannot be shown, the share action
# and the program's peer factory.
trivalo_add_test(NAME call_screen_runtime_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_runtime_controller_test.cpp
)
