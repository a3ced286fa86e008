# The report page's view-model over a held service: one request id per page, the body it sends,
# success and failure.
trivalo_add_test(NAME conversation_report_page_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/report/conversation_report_page_model_test.cpp
)
