# The privacy picker, the address-book sync page and the conversation's contact entry, over a
# scripted client and FakeClock.
trivalo_add_test(NAME contact_picker_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_pickers_test.cpp
)

# The same screens offscreen, in both languages, both brightnesses and two layouts (PNG files
# under <build>/screenshots/contacts).
trivalo_add_test(NAME contact_picker_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_pickers_ui_test.cpp
)
