# The screen-share context, the strict state reader, the merge verdict and the failure codes.
trivalo_add_test(NAME call_screen_state_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_state_test.cpp
)
