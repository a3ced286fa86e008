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
