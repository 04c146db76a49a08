# Start-up and shutdown reach every subsystem, and the single-instance message
# needs the localised texts: a library of their own, so that varnel_core
# never depends on the subsystems above it.
add_library(varnel_startup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AppSingleInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppBootstrap.cpp
)
target_include_directories(varnel_startup PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(varnel_startup PUBLIC varnel_core varnel_i18n varnel_core_wiring varnel_sales varnel_payments
  varnel_backoffice varnel_hub varnel_weborders varnel_channels varnel_diagnostics)
