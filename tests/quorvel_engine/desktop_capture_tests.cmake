# The desktop half of the host over the synthetic desktop, beside the media half and a real engine,
# called through an in-process channel link; it includes internal headers.
trivalo_add_test(NAME quorvel_engine_desktop_capture_tests LABEL unit
  SOURCES host_desktop_capture_test.cpp
  LIBRARIES quorvel_engine tg_owt::tg_owt)
target_compile_definitions(quorvel_engine_desktop_capture_tests PRIVATE DCHECK_ALWAYS_ON QT_NO_KEYWORDS)
target_compile_options(quorvel_engine_desktop_capture_tests PRIVATE -Wno-unused-parameter)

# The same desktop behind the whole host, through the app's own binding.
trivalo_add_test(NAME quorvel_host_desktop_binding_tests LABEL unit
  SOURCES host_desktop_binding_test.cpp
  LIBRARIES quorvel_engine quorvel)
