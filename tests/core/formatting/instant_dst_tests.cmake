trivalo_add_test(NAME instant_dst_tests LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/instant_dst_test.cpp)
# Central European rules in POSIX form (no time-zone database needed): one hour ahead of UTC in
# winter, two in summer, clocks forward at 01:00 UTC on the last Sunday of March and back on the last
# Sunday of October.
set_property(TEST instant_dst_tests APPEND PROPERTY ENVIRONMENT "TZ=CET-1CEST,M3.5.0,M10.5.0/3")
