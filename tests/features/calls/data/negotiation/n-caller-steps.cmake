# The caller's offer creation, offer signalling and answer application over fake readers and
# scripted peers and senders; the offer signalling also once over the product's sender and a
# scripted signalling transport.
trivalo_add_test(NAME call_media_caller_steps_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/negotiation_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_media_offer_creation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_offer_signaling_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_answer_application_test.cpp
)
