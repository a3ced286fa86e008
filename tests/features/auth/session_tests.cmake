# Session state, the session store with its mutation lock, the installation key, the auth
# controller and the token refresher, all over fakes.
trivalo_add_test(NAME session_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/auth_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/auth_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_mutation_lock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installation_login_key_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/auth_controller_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_token_refresher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_providers_test.cpp
)
