# The live direct info page's view-model over a real lifecycle repository on fakes: the derived
# identity and view, the mute texts, the runner's outcomes, the closes and the session rule.
trivalo_add_test(NAME direct_info_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/page/direct_info_page_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/page/direct_info_view_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/page/direct_info_page_model_test.cpp
)
# Against the development backend, Ana and Rui: the info page opened from the chat mutes, pins,
# archives, blocks (Rui's send fails), clears, adds Rui to a group, settles a failed read-back
# through "Atualizar estado", and removes the chat (page and chat close).
trivalo_add_test(NAME direct_info_page_devserver_tests LABEL integration TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/page/direct_info_page_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ruis_chat_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
# The page offscreen in each of its views, the mute sheet and the block confirmation (PNG files
# under <build>/screenshots/info, both languages and brightnesses, graphite_copper and panorama_dark).
trivalo_add_test(NAME direct_info_page_ui_tests LABEL ui TIMEOUT 600 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/page/direct_info_page_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/page/direct_info_page_ui_test.cpp
)
