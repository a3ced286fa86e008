# The shared-content list over held pages: stale answers after filter changes, refreshes and
# dispose, deduplication, the cursor rules, shared refreshes and the signed-out controller.
trivalo_add_test(NAME shared_content_controller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shared_content_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/shared_content_controller_test.cpp
)
