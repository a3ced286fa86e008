find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLCIPHER_FOR_TESTS REQUIRED IMPORTED_TARGET sqlcipher)

trivalo_add_test(NAME history_records_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/canonical_json_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/history_records_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/record_fingerprint_test.cpp
  LIBRARIES trivalo_local_history)

# The store tests also write old-version files and damage files directly through SQLCipher.
trivalo_add_test(NAME local_history_store_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/store_test_support.h
  ${CMAKE_CURRENT_SOURCE_DIR}/store_test_support.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_open_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_feed_checkpoint_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_stars_drafts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_reads_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_outbox_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_portable_copy_test.cpp
  LIBRARIES trivalo_local_history PkgConfig::SQLCIPHER_FOR_TESTS)
target_compile_definitions(local_history_store_tests PRIVATE SQLITE_HAS_CODEC)

# A new history created by a process that is killed part-way: the child does the first open.
add_executable(history_first_open_child ${CMAKE_CURRENT_SOURCE_DIR}/first_open_child.cpp)
target_link_libraries(history_first_open_child PRIVATE trivalo_base trivalo_local_history PkgConfig::SQLCIPHER_FOR_TESTS)
target_compile_definitions(history_first_open_child PRIVATE SQLITE_HAS_CODEC)
target_sources(local_history_store_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/store_interrupted_creation_test.cpp)
# Only the source that starts the child is given its path, so the others stay one cache entry
# for every clone.
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/store_interrupted_creation_test.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS TRIVALO_FIRST_OPEN_CHILD="$<TARGET_FILE:history_first_open_child>")
add_dependencies(local_history_store_tests history_first_open_child)
