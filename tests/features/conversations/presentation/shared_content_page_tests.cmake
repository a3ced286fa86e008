# The shared-content page's view-model over held pages, a scripted download map and held cache
# lookups, on FakeClock.
trivalo_add_test(NAME shared_content_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shared_content_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/shared_content_page_model_test.cpp
)
# The page offscreen (PNG files under <build>/screenshots/media).
trivalo_add_test(NAME shared_content_page_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shared_content_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/shared_content_page_ui_test.cpp
)
