# Every text the sources give the translator has its English entry: the sources are read when the
# test runs, so a text added without its entry fails it.
trivalo_add_test(NAME interface_texts_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/interface_texts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interface_text_scanner.cpp
)
