# The own profile: its record and client, the current-profile and editing controllers, over fakes.
trivalo_add_test(NAME profile_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/profile_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/profile_record_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/current_profile_controller_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_controller_test.cpp
)
# The own profile saved, and its photo changed, against the development backend.
trivalo_add_test(NAME profile_devserver_tests LABEL integration TIMEOUT 120 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/profile_devserver_test.cpp
)
# The profile page's view-model and its dialogs, over the real controllers and fake steps.
trivalo_add_test(NAME profile_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/profile_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/avatar_images.h
  ${CMAKE_CURRENT_LIST_DIR}/profile_page_model_test.cpp
)
# The profile page offscreen: its faces and the photo sheet in both languages, both brightnesses,
# two layouts and two widths (PNG files under <build>/screenshots/profile).
trivalo_add_test(NAME profile_page_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/profile_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/profile_page_ui_test.cpp
)
