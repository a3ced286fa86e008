trivalo_add_test(NAME message_records_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/chat_message_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/message_parts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/attachment_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/chat_map_point_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/offline_queue_and_auto_download_test.cpp)
# Three hours behind UTC (POSIX form), so texts without a zone are really read as local time.
set_property(TEST message_records_tests APPEND PROPERTY ENVIRONMENT "TZ=BRT3")

# Mutated wire records against every message reader: only the two reader failures may come out, and
# whatever reads must write back to the same bytes. Bounded by an iteration count, not by time.
trivalo_add_test(NAME message_readers_fuzz_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/message_readers_fuzz_test.cpp)
set_property(TEST message_readers_fuzz_tests APPEND PROPERTY ENVIRONMENT "TZ=BRT3")
