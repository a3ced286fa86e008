# The identity's call runtime owner over a scripted controller source and scripted per-call
# children (child sequencing, retirement, failures and cleanup), and what it hands to peer
# sessions: the media-establishment watchdog.
trivalo_add_test(NAME calls_peer_runtime_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_peer_session_runtime_owner_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_runtime_stand_ins_test.cpp
)
