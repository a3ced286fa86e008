# The shared-content list over the real repository and transport against the development backend:
# 70 items paged in by cursor, and a failed page retried.
trivalo_add_test(NAME shared_content_devserver_tests LABEL integration TIMEOUT 180 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../data/conversations_rest_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/shared_content_devserver_test.cpp
)
