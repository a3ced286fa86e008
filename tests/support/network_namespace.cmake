# trivalo_add_private_network_test(NAME <name> SOURCES <files...> [LIBRARIES <targets...>] [TIMEOUT <s>])
# A test that runs in a private network namespace with a veth pair (support/network_namespace.h):
# label integration, and reported by ctest as skipped, not passed, when the machine does not let it
# make one (TRIVALO_REQUIRE_PRIVATE_NETWORK skips with the marker matched here). Every test of such
# an executable needs the network, so the marker never hides a failure beside it.
function(trivalo_add_private_network_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 240)
  endif()
  trivalo_add_test(NAME ${T_NAME} LABEL integration TIMEOUT ${T_TIMEOUT}
    SOURCES ${T_SOURCES} LIBRARIES ${T_LIBRARIES})
  set_tests_properties(${T_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "private network unavailable")
endfunction()
