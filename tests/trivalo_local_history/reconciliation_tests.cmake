# Projection import and the reconciliation plan, against real encrypted files.
trivalo_add_test(NAME local_history_reconciliation_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/store_test_support.h
  ${CMAKE_CURRENT_SOURCE_DIR}/store_test_support.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_reconciliation_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_staging_budget_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_promotion_test.cpp
  LIBRARIES trivalo_local_history PkgConfig::SQLCIPHER_FOR_TESTS)
target_compile_definitions(local_history_reconciliation_tests PRIVATE SQLITE_HAS_CODEC)
