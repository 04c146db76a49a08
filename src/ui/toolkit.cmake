# The toolkit: compatibility layer, text helpers, rounded painter, buttons,
# icon assets, layout helpers, theme, display mode, popup host, card dialogs
# and message box, keypad, touch input dialog and round panel.
find_package(Cups REQUIRED)

# Plain C++ (no Qt): colours, platform wrappers, provider seams, raw printing.
target_sources(varnel_ui_compat PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppColor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlatformCompat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlatformSeams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterCompat.cpp
)
target_link_libraries(varnel_ui_compat PRIVATE Cups::Cups ${CMAKE_DL_LIBS})

# Qt widgets.
target_sources(varnel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ControlCompat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtPlatformSeams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompatDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoundedRectPainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppImageList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppBaseButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppTileButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiAssets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppTheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DisplayMode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PopupHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppCardDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppMessageDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppOnScreenKeypad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppRoundPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TouchInputDialog.cpp
)
target_link_libraries(varnel_ui PUBLIC varnel_i18n varnel_core Qt6::Gui Qt6::Widgets Qt6::Svg)
# The overlays ask the X server whether a compositing manager runs.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
target_link_libraries(varnel_ui PRIVATE PkgConfig::XCB)
