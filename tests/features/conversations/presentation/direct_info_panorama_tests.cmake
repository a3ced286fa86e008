# The panorama layout of the direct info page: when calls can start, the presence line, the
# more-options rows and their choices, the quick actions' widths, the rows' enabled states, and
# the call and presence services over the process and session scopes.
find_package(Qt6 REQUIRED COMPONENTS Test)
trivalo_add_test(NAME direct_info_panorama_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/panorama/direct_info_panorama_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/panorama/direct_info_panorama_services_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../calls/application/call_source_fakes.h
  LIBRARIES Qt6::Test
)
# The whole screen filled with sample inputs, its sheets and notice, offscreen in both languages,
# both brightnesses and two panorama layouts (PNG files under <build>/screenshots/info).
trivalo_add_test(NAME direct_info_panorama_ui_tests LABEL ui TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../../profile/avatar_view_harness.h
  ${CMAKE_CURRENT_LIST_DIR}/direct_info/panorama/direct_info_panorama_ui_test.cpp
  LIBRARIES Qt6::Test
)
