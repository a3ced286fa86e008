# The two contact editors' models over a scripted directory and FakeClock, and the form's widths.
trivalo_add_test(NAME contact_editor_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_editor_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/contact_editor_page_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contact_personal_editor_model_test.cpp
)

# The editors offscreen: their states in both languages, both brightnesses, two layouts and two
# widths (PNG files under <build>/screenshots/contacts). Its many screenshots take about two minutes
# under the sanitizers.
trivalo_add_test(NAME contact_editor_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_editor_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/contact_editor_ui_test.cpp
)

# The pages as the root opens them, over the session's real clients and a scripted server.
trivalo_add_test(NAME contact_pages_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_pages_test.cpp
)
