trivalo_add_test(NAME device_model_name_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_model_name_test.cpp
)
trivalo_add_test(NAME device_model_registration_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/device_model_registration_test.cpp
)
