# The upload queue's own copies of voice notes, camera photos and stickers: folder and names,
# staging that leaves nothing behind on failure, finding a recording again, and pruning by age.
trivalo_add_test(NAME attachment_capture_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/attachment_capture_files_test.cpp
)
