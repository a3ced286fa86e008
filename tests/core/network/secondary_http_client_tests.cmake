# The secondary HTTP client and its bearer interceptor against the fake HTTP layer and clock.
trivalo_add_test(NAME secondary_http_client_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/secondary_http_client_test.cpp
)
