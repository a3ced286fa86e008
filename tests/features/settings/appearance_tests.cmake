# The appearance page and the interface gallery: their view-models over the process providers
# (fake account, in-memory preferences, FakeClock), the miniature painter and the pages' lifetimes.
trivalo_add_test(NAME appearance_screens_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/appearance_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/appearance_page_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interface_gallery_model_test.cpp
)
# The same screens offscreen, in both languages, both brightnesses, three layouts and two widths
# (PNG files under <build>/screenshots/appearance).
trivalo_add_test(NAME appearance_screens_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/appearance_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/appearance_screens_ui_test.cpp
)
