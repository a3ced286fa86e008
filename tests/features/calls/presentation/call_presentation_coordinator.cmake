# The call presentation over a real navigator and a real call controller on a fake clock: which
# route each call situation gives, the terminal close, minimizing and restoring, re-pushing, and
# calls of other people.
trivalo_add_test(NAME call_presentation_coordinator_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_presentation_coordinator_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/call_presentation_coordinator_test.cpp)
# The frame around the app's navigator, offscreen: the floating call window of a minimized call.
trivalo_add_test(NAME call_presentation_frame_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_presentation_coordinator_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/call_presentation_frame_ui_test.cpp)
