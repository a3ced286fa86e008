# The history mutation repository on FakeClock over a scripted REST client and a scripted
# after-mutation step.
trivalo_add_test(NAME history_mutation_repository_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/conversations_scripted_api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/history_mutation_repository_test.cpp
)
