trivalo_add_test(NAME config_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/app_environment_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app_environment_providers_test.cpp
)
