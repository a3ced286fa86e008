trivalo_add_test(NAME instant_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/instant_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/json_reading_test.cpp
)
# A fixed zone three hours behind UTC (POSIX form, no time-zone database needed), so texts without a
# zone are really read as local time.
set_property(TEST instant_tests APPEND PROPERTY ENVIRONMENT "TZ=BRT3")
