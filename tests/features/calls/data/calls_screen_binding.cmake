# The screen-share call binding over a scripted scope, lease and runtime: one controller per scope,
# generation and ownership epoch, retired before the next is made, refreshed every 20 s, and
# disabled for the call after a failed cleanup.
trivalo_add_test(NAME calls_screen_binding_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_call_binding_test.cpp
)
