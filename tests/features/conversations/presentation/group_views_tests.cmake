# The group views' texts and layouts: avatar initials and monograms, labels in both languages, the
# member row's date in another time zone, its two layouts and the member preview header's.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME group_views_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/groups/views/group_views_test.cpp
  LIBRARIES Qt6::Test
)
# Member rows (owner, admin, member, the user's own, compact and full) at both widths and with
# large text, role chips, avatars with and without pictures (through the real avatar lookup and
# cache), the details header and an empty state, offscreen in both languages, both brightnesses
# and two layouts (PNG files under <build>/screenshots/groups).
trivalo_add_test(NAME group_views_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../../profile/avatar_view_harness.h
  ${CMAKE_CURRENT_LIST_DIR}/groups/views/group_views_ui_test.cpp
  LIBRARIES Qt6::Test
)
