# The painted glyphs of the list, its page and the group preview, rendered into images.
trivalo_add_test(NAME conversation_glyph_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_glyph_test.cpp
)
