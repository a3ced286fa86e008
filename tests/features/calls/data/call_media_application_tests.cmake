# Media application receipts: the operation's identity, the strict reply and the client over the
# realtime connection (a fake socket).
# Until the call controller's source lands, the layer's meta-object code still names its destructor.
trivalo_add_test(NAME call_media_application_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_media_application_test.cpp
)
