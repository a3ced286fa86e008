# The storage row of the downloaded attachments: what it says in each state, the clear behind its
# confirmation and the notice of the result, and the row as drawn.
trivalo_add_test(NAME attachment_cache_tile_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_cache_tile_test.cpp
)
trivalo_add_test(NAME attachment_cache_tile_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_cache_tile_ui_test.cpp
)
