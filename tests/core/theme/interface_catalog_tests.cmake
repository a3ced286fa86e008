# The interface catalogue: the publication's strict form, the two-entry store, the session's
# open and refresh rules (fake clock), and the HTTP fetch against a loopback server.
trivalo_add_test(NAME interface_catalog_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/interface_catalog_selection_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/interface_catalog_session_test.cpp
)
trivalo_add_test(NAME interface_catalog_http_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/interface_catalog_http_test.cpp
)
