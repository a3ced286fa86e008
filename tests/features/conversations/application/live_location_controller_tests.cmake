# The live-location sender over a held REST client, a held position client and the fake clock:
# starts and their retries, abandoned starts, fix cycles, stops, the app lifecycle, disposal.
trivalo_add_test(NAME live_location_controller_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/live_location_controller_test.cpp
)

# One user's share followed by another through the development backend.
trivalo_add_test(NAME live_location_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/live_location_devserver_test.cpp
)
