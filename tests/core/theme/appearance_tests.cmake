# Appearance, theme and interface choices: stored forms and keys, the controllers' ordering and
# refused writes on the fake store, and the providers that pick the active layout.
trivalo_add_test(NAME appearance_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/appearance_preferences_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/appearance_controllers_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/appearance_providers_test.cpp
)
