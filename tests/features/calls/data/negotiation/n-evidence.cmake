# The proofs a renegotiation leaves behind and the permission to change media they lead to: the
# callee's initial video graph and its preparation evidence over a real engine with a scripted
# handle, the completion evidence of both roles built from step results, and the eligibility
# coordinators over fake readers.
trivalo_add_test(NAME call_media_evidence_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_media_evidence_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_media_callee_initial_video_graph_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_negotiation_completion_evidence_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_physical_apply_eligibility_test.cpp
)
