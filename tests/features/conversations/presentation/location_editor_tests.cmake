# The location editor: its consent questions, device fix, point send and live start with their
# client ids, the live row, the current check after every wait, and the nearby places with their
# answer reading, filter and distances, on FakeClock over fakes.
trivalo_add_test(NAME location_editor_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/editor/location_editor_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/location/editor/chat_location_editor_page_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../application/nearby_places_test.cpp
)
# The editor offscreen: its controls and keys, the consent question and the filter through the
# page, and PNG files under <build>/screenshots/location in both languages and brightnesses.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME location_editor_ui_tests LABEL ui TIMEOUT 600 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/editor/location_editor_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/location/editor/location_editor_ui_test.cpp
  LIBRARIES Qt6::Test
)
# The nearby lookup against the development backend's seeded places.
trivalo_add_test(NAME nearby_places_devserver_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../application/nearby_places_devserver_test.cpp
)
