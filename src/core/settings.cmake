# Settings cache and server session, secrets at rest, store context with its
# currency and typed settings, discount kinds and the sales-changed flag.
set(VARNEL_OFFICIAL_API_URL "https://api.varnel.ai" CACHE STRING "Official endpoint of the back-office API")
set(VARNEL_OFFICIAL_WEB_URL "https://office.varnel.ai" CACHE STRING "Official back-office web address")
set(VARNEL_RETIRED_API_URL "https://varnel-api.fly.dev" CACHE STRING "Retired back-office API address, replaced at start")
set(VARNEL_RETIRED_WEB_URL "https://varnel-office.fly.dev" CACHE STRING "Retired back-office web address, replaced at start")

target_sources(varnel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecretSeal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerSessionService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreContextPeers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreContextService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreCurrency.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreCurrencyPushWorker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiscountTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SalesSyncSignal.cpp
)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ServerSessionService.cpp PROPERTIES COMPILE_DEFINITIONS
  "VARNEL_OFFICIAL_API_URL=\"${VARNEL_OFFICIAL_API_URL}\";VARNEL_OFFICIAL_WEB_URL=\"${VARNEL_OFFICIAL_WEB_URL}\";VARNEL_RETIRED_API_URL=\"${VARNEL_RETIRED_API_URL}\";VARNEL_RETIRED_WEB_URL=\"${VARNEL_RETIRED_WEB_URL}\"")
# The currency rules come from the sales data model's dependency-free part.
target_link_libraries(varnel_core PUBLIC OpenSSL::Crypto CURL::libcurl nlohmann_json::nlohmann_json varnel_data_currency)

# Money formatting needs the UI texts; the core itself stays free of them.
add_library(varnel_core_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MoneyFormat.cpp
)
target_include_directories(varnel_core_text PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(varnel_core_text PUBLIC varnel_core varnel_i18n)

# The store context's link to the other subsystems, installed at start-up.
add_library(varnel_core_wiring STATIC
  ${CMAKE_CURRENT_LIST_DIR}/StoreContextWiring.cpp
)
target_include_directories(varnel_core_wiring PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(varnel_core_wiring PUBLIC varnel_core varnel_data varnel_tables varnel_payments
  varnel_weborders varnel_hub varnel_backoffice)
