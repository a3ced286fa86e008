# The screen sharing controller over the real consent controller on a scripted connection, the
# real signal client on a fake one and fake screen peers: who may start media for which share and
# revision, withdrawals, retirement and its failed cleanup, invalidation and close.
trivalo_add_test(NAME call_screen_sharing_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_screen_sharing_controller_test.cpp
)
