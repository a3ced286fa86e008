# The attachment cache: names, eligible files, the size and age policy, downloads and maintenance.
trivalo_add_test(NAME attachment_cache_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_cache_folder.h
  ${CMAKE_CURRENT_LIST_DIR}/attachment_cache_policy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attachment_download_service_test.cpp
)
