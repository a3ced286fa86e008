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
