# The contacts clients over fakes: numbers and links, the records, the directory's guard and
# answers, the personal details, the address book, and the session's providers.
trivalo_add_test(NAME contact_directory_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_links_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contact_records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contact_directory_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contact_session_test.cpp
)
# The directory and the personal details against the development backend: adding by number and by
# link, the pages, the details, received cards and the chat behind a link.
trivalo_add_test(NAME contact_directory_devserver_tests LABEL integration TIMEOUT 120 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/contact_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/contact_directory_devserver_test.cpp
)
