target_sources(core_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppCryptoTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppVersionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppCsvUtilsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppQrCodeTest.cpp
)
target_link_libraries(core_tests PRIVATE nlohmann_json::nlohmann_json)
