# The sign-in pages' view-models (configured page, code form, e-mail and password page) and the
# phone-number rules they share, driven without a window over fakes and the FakeClock.
trivalo_add_test(NAME sign_in_pages_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/auth_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/auth_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/phone_region_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_pages_test.cpp
)
