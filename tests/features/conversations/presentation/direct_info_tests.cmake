# The contact header's photo and about note, and the retained info page's view-model, on FakeClock
# with fake services, status posts and history inputs.
trivalo_add_test(NAME direct_info_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/direct_info_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/contact_header_models_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/retained_direct_conversation_info_page_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/retained_direct_conversation_info_page_sources_test.cpp
)
# The rows, tiles, glyphs, contact headers and the retained page offscreen, with the real avatar
# view, in both languages, both brightnesses and two layouts (PNG files under
# <build>/screenshots/info).
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME direct_info_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../../profile/avatar_view_harness.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/direct_info_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/direct_info_ui_test.cpp
  LIBRARIES Qt6::Test
)
# The about note read through the app's client and re-read after the peer's edit, against the
# development backend.
trivalo_add_test(NAME direct_info_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/contact_about_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
