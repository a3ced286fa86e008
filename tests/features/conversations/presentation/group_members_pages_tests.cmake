# The group members page's view-model over real members and details controllers with held pages
# (filtering, message and last rows, paging, actions by role), and the participant picker's over a
# scripted directory and submission (which texts search, the newest answer, exclusions, chips,
# failed submissions, a change of session).
trivalo_add_test(NAME group_members_pages_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/groups/members/group_members_pages_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/groups/members/group_members_pages_test.cpp
)
# Both pages offscreen: the search focused on opening, the actions button, the note and the button
# that pages with a query, the chips; screenshots in both languages, both brightnesses and two
# layouts (PNG files under <build>/screenshots/info).
trivalo_add_test(NAME group_members_pages_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/groups/members/group_members_pages_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/groups/members/group_members_pages_ui_test.cpp
)
# Against the development backend: the members page pages through a group of 100, and the picker
# adds a user found in the directory.
trivalo_add_test(NAME group_members_pages_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/groups/members/group_members_pages_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
