# Shared utilities: hashing and signatures, versions, CSV, QR codes.
target_sources(varnel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppCrypto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppVersion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppCsvUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppQrCode.cpp
)
target_link_libraries(varnel_core PUBLIC OpenSSL::Crypto)
