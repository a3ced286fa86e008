# The contact-link screens over fakes: the host that opens handed-over links, the linked chat and
# the own link's dialog.
trivalo_add_test(NAME contact_link_screens_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_link_screens_test.cpp
)
# The linked chat's faces until it opens and the own link's dialog offscreen, in both languages, both
# brightnesses and two layouts (PNG files under <build>/screenshots/contacts).
trivalo_add_test(NAME contact_link_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_link_ui_test.cpp
)
# A contact link handed over by a second `trivalo` process opens its owner's chat against the
# development backend.
trivalo_add_test(NAME contact_link_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_link_devserver_test.cpp
  LIBRARIES trivalo_host_linux)
add_dependencies(contact_link_devserver_tests trivalo)
