# Interface texts: the Portuguese-to-English table and the translator over it, locale
# resolution, the language and voice-transcript preferences, and the assistant's phrases and brand.
trivalo_add_test(NAME localization_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/app_strings_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app_translator_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app_locale_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/language_preference_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/assistant_strings_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/assistant_brand_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/localization_providers_test.cpp
)
