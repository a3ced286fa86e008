# The phone verification form and page over a scripted client and FakeClock.
trivalo_add_test(NAME phone_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/phone_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/phone_verification_form_test.cpp
)

# The page offscreen: every step in both languages, both brightnesses, two layouts and two widths
# (PNG files under <build>/screenshots/profile).
trivalo_add_test(NAME phone_page_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/phone_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/phone_verification_ui_test.cpp
)

# The form against the development backend.
trivalo_add_test(NAME phone_page_devserver_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/phone_verification_devserver_test.cpp
)
