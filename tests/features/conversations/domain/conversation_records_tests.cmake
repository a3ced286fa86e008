trivalo_add_test(NAME conversation_records_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/conversation_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/conversation_summary_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/group_records_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/group_conversation_event_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/direct_conversation_state_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/remote_presence_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shared_content_test.cpp
)
# Three hours behind UTC (POSIX form), so texts without a zone are really read as local time.
set_property(TEST conversation_records_tests APPEND PROPERTY ENVIRONMENT "TZ=BRT3")

# Mutated wire records against every conversation, group, presence and shared-content reader: only
# the two reader failures may come out, and whatever reads must write back to the same bytes.
# Bounded by an iteration count (TRIVALO_FUZZ_ITERATIONS), not by time.
trivalo_add_test(NAME conversation_readers_fuzz_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/conversation_readers_fuzz_test.cpp)
set_property(TEST conversation_readers_fuzz_tests APPEND PROPERTY ENVIRONMENT "TZ=BRT3")
