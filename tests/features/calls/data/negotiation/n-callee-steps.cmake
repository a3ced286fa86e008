# The callee's four renegotiation steps (applying the media offer, preparing the answer side,
# creating and sending the media answer), over fake readers, scripted peers and sender, and for the
# answer side a real engine over a scripted handle.
trivalo_add_test(NAME call_media_callee_steps_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_media_callee_steps_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_media_offer_application_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_pre_answer_preparation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_answer_creation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_answer_signaling_test.cpp
)
