# The group creation page's view-model over a real controller with held searches and creations:
# the preselected contact, the end of the session, the texts and enabled states; and the page
# offscreen in both languages and brightnesses (PNG files under <build>/screenshots/groups).
trivalo_add_test(NAME group_creation_page_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_creation_page_ui_test.cpp
)
