# The preferred reaction: the quick reactions it leads, the answer's rules, the read and the save.
trivalo_add_test(NAME preferred_reaction_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/preferred_reaction_test.cpp
)
