# The group details page's view-model over real group controllers with held requests: the body by
# state, the membership card and management by role and member list, member offers, the removal
# check, the delete follow-ups, the transfer and new-owner checks, the metadata sheet.
trivalo_add_test(NAME group_details_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/groups/details/group_details_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/groups/details/group_details_page_model_test.cpp
)
# The page, its sheets and the report page offscreen by role and state, in both languages, both
# brightnesses and two layouts (PNG files under <build>/screenshots/info).
trivalo_add_test(NAME group_details_page_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/groups/details/group_details_page_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/groups/details/group_details_page_ui_test.cpp
)
# Two people's apps against the development backend: an admin leaves, a sole owner deletes, an
# owner hands over (the roles swap after the members reload), and a report is filed.
trivalo_add_test(NAME group_details_page_devserver_tests LABEL integration TIMEOUT 240 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/groups/details/group_details_page_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
