# The session's secondary HTTP client as its provider builds it, over fakes.
trivalo_add_test(NAME secondary_client_provider_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/secondary_client_provider_test.cpp
)
