# The auth gate's decisions and route removal, the start-up list preview and the retained
# history page, without a window.
trivalo_add_test(NAME auth_gate_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/auth_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/auth_gate_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_pages_test.cpp
)
