# The live-location card and page without a window, on FakeClock over a held REST client, a fake
# lifecycle and a fake live sender: when they read, what each answer does, the length label, the
# end, the stop, and the generations that drop stale results.
trivalo_add_test(NAME location_live_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/live/live_location_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/location/live/live_location_details_model_test.cpp
)
# The live cards and the live page offscreen (PNG files under <build>/screenshots/location).
trivalo_add_test(NAME location_live_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/live/live_location_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/location/live/live_location_ui_test.cpp
)
# Two users against the development backend: the sender's fixes move the peer's card, and the
# backend's end of the share ends it.
trivalo_add_test(NAME location_live_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location/live/live_location_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/location/live/live_location_devserver_test.cpp
)
