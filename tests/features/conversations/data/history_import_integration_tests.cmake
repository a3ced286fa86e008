# A seeded account imported from the development backend into a fresh encrypted history opened with
# the real key store (run under scripts/with-secret-service).
trivalo_add_test(NAME history_import_integration_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_rest_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/keyring_history_folder.h
  ${CMAKE_CURRENT_LIST_DIR}/history_import_integration_test.cpp
)
