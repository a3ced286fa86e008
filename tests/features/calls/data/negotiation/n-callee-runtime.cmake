# The callee's voice/video switch runtime: intake and admission of media offers, the run through the
# four answer steps over a real ordinary negotiation lease, evidence and eligibility, refresh and
# disposal, on a fake clock.
trivalo_add_test(NAME call_media_callee_negotiation_runtime_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/negotiation_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_media_callee_negotiation_runtime_test.cpp
)
