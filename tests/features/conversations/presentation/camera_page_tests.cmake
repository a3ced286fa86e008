# The camera page's view-model, its route and the camera choice, over fake cameras on FakeClock
# (build machines have no camera).
trivalo_add_test(NAME chat_camera_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/camera_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_camera_page_model_test.cpp
)
# The camera page offscreen for both callers (PNG files under <build>/screenshots/profile).
trivalo_add_test(NAME chat_camera_page_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/camera_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/chat_camera_page_ui_test.cpp
)
