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

# Processes killed part-way through a file operation of their choosing: the children do the first
# open of a new history, and the send of a composed text.
foreach(child first_open outbox_send)
  add_executable(history_${child}_child ${CMAKE_CURRENT_SOURCE_DIR}/${child}_child.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/kill_point_vfs.h ${CMAKE_CURRENT_SOURCE_DIR}/kill_point_vfs.cpp)
  target_link_libraries(history_${child}_child PRIVATE trivalo_base trivalo_local_history PkgConfig::SQLCIPHER_FOR_TESTS)
  target_compile_definitions(history_${child}_child PRIVATE SQLITE_HAS_CODEC)
  add_dependencies(local_history_store_tests history_${child}_child)
endforeach()
target_sources(local_history_store_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/store_interrupted_creation_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/store_interrupted_send_test.cpp)
# Only the sources that start a child are given its path, so the others stay one cache entry for
# every clone.
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/store_interrupted_creation_test.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS TRIVALO_FIRST_OPEN_CHILD="$<TARGET_FILE:history_first_open_child>")
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/store_interrupted_send_test.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS TRIVALO_OUTBOX_SEND_CHILD="$<TARGET_FILE:history_outbox_send_child>")
