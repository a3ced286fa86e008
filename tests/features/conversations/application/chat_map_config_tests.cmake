# The map configuration: the server's answer read exactly, no request without the server's
# services, failures kept until a reload, and a reload's answer winning over the one it replaced.
trivalo_add_test(NAME chat_map_config_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/chat_map_config_test.cpp
)
