# Offscreen screenshots of the sign-in pages (PNG files under <build>/screenshots/sign_in).
trivalo_add_test(NAME sign_in_screens_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/auth_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/auth_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_screens_ui_test.cpp
  LIBRARIES Qt6::Test
)
