# The location card without a window: the drawn cover's grid and a fitted image; what its cover
# says, watches and asks for each owner, server configuration and retained flag, the answers a
# static preview accepts, stale previews and images after a change, a change of session; and the
# point details page's configuration, address lookup, outside map and ended session, over a gated
# REST client and a scripted configuration.
trivalo_add_test(NAME location_cards_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/cards/location_cards_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/location/cards/chat_location_bubble_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location/cards/location_details_page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location/cards/location_card_art_test.cpp
)
# The location cards and the point details page offscreen: what a person sees and taps, and PNG
# files under <build>/screenshots/location in both languages and brightnesses.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME location_cards_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/cards/location_cards_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/location/cards/location_cards_ui_test.cpp
  LIBRARIES Qt6::Test
)
# The location card and the details page over the app's providers against the development
# backend: a received point loads nothing before its taps, then the server's preview; the
# provider read, the address lookup and their failures.
trivalo_add_test(NAME location_cards_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/cards/location_cards_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/location/cards/location_cards_devserver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../application/api_mode_session_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../data/keyring_history_folder.h)
