# Times, days and last-seen lines, and the 60-second display clock.
trivalo_add_test(NAME date_time_texts_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/trivalo_date_time_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/presence_display_clock_test.cpp
)
