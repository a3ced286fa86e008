# The audio-output menu of the Windows call controls: where its panel opens and moves beside the
# call controls, the texts of the current output, and its view-model over a controller whose
# engine operations the tests answer.
trivalo_add_test(NAME call_audio_output_menu_tests LABEL unit LIBRARIES quorvel SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_audio_output_menu_placement_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_audio_output_menu_texts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_audio_output_menu_model_test.cpp)
# The control and its panel in the Windows footer, offscreen: opening, the arrow keys, a choice,
# a window too small for the panel, and a screenshot.
trivalo_add_test(NAME call_audio_output_menu_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/call_audio_output_menu_ui_test.cpp)
