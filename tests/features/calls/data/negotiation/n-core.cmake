# The negotiation intent, the checks every renegotiation step shares, and the caller's pre-offer
# preparation, over fake readers and a scripted pre-offer peer.
trivalo_add_test(NAME call_media_negotiation_core_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/negotiation_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/call_media_negotiation_intent_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_negotiation_step_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_media_pre_offer_preparation_test.cpp
)
