# Test executables that run on a real X server and capture the screen
# itself. Each test case starts its own Xvfb (no window manager, no
# compositing manager) through run-on-xvfb, with the xcb platform; their
# screenshots land beside the offscreen ones. A later screen's tests include
# call varnel_add_real_screen_tests (tests/CMakeLists.txt includes this file).
include_guard(GLOBAL)
find_package(Qt6 REQUIRED COMPONENTS Test)

set(VARNEL_REAL_SCREEN_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(varnel_real_screen STATIC
  ${VARNEL_REAL_SCREEN_DIR}/RealScreen.cpp
  ${VARNEL_REAL_SCREEN_DIR}/RealScreenMain.cpp
)
target_include_directories(varnel_real_screen PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(varnel_real_screen PUBLIC varnel_test_support_ui GTest::gtest PRIVATE PkgConfig::XCB)

# varnel_add_real_screen_tests(<target> <test prefix> <sources>...)
function(varnel_add_real_screen_tests target prefix)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE varnel_real_screen)
  add_dependencies(${target} varnel_runtime_files)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "/bin/sh;${VARNEL_REAL_SCREEN_DIR}/run-on-xvfb")
  gtest_discover_tests(${target} TEST_PREFIX "${prefix}" DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "real-screen")
endfunction()
