# The attachment cache's size and emptying: the size text, one measurement and one clear at a
# time, a clear voiding a measurement that was running, disposal after every wait, and the
# session's controller over the real cache folder and download manager.
trivalo_add_test(NAME attachment_cache_management_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_cache_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/attachment_cache_management_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attachment_cache_management_provider_test.cpp
)
