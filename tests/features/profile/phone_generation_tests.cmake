# Phone verification and avatar generation clients over fakes, and as the signed-in session
# builds them.
trivalo_add_test(NAME phone_generation_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/phone_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/phone_verification_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avatar_generator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone_and_generation_providers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avatar_generation_controller_test.cpp
)

# The same clients against the development backend.
trivalo_add_test(NAME phone_generation_devserver_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/phone_generation_devserver_test.cpp
)
