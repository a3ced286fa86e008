# Projection pages encoded for the history store and checked against what it holds afterwards.
trivalo_add_test(NAME history_projection_import_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/history_sync_wire_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/history_projection_import_test.cpp
)
