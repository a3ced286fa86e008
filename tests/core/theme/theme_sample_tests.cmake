trivalo_add_test(NAME theme_sample_page_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/theme_sample_page_test.cpp
)
