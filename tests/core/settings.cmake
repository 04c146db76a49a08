target_sources(core_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SecretSealTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerSessionServiceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreContextServiceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreCurrencyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreSettingsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiscountTypesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoneyFormatTest.cpp
)
# The store context tests run against the real neighbouring services.
target_link_libraries(core_tests PRIVATE varnel_core_wiring varnel_core_text)
