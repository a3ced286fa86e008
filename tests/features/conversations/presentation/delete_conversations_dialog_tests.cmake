# The confirmations before direct conversations leave the lists or a group's history is cleared:
# their dialogs' models and the routines over a signed-in session.
trivalo_add_test(NAME delete_conversations_dialog_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/delete_conversations_dialog_test.cpp
)
# The dialog offscreen (PNG files under <build>/screenshots/conversations).
trivalo_add_test(NAME delete_conversations_dialog_ui_tests LABEL ui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/delete_conversations_dialog_ui_test.cpp
)
