# The list's row actions, batch actions and group preview without a window: every path by
# conversation kind and list source, the session gate, the still-current checks after each wait,
# on FakeClock with fakes of the server writes and a lifecycle repository over a fake server.
trivalo_add_test(NAME conversation_list_actions_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_actions_test.cpp
)
# The group preview offscreen (PNG files under <build>/screenshots/home).
trivalo_add_test(NAME group_preview_dialog_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_preview_dialog_ui_test.cpp
)
# Against the development backend (and the key store): a group archived and pinned through the
# actions, the list following the server's settings.
trivalo_add_test(NAME conversation_list_actions_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversation_list_actions_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
)
