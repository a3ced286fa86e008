# The group chat's header and members controllers through their providers, over a real
# conversation list: pages through the list, the own profile, details straight from the repository.
trivalo_add_test(NAME group_chat_providers_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/group_chat_providers_test.cpp
)
