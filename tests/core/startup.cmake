add_executable(startup_tests
  ${CMAKE_CURRENT_LIST_DIR}/AppSingleInstanceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppBootstrapTest.cpp
)
target_link_libraries(startup_tests PRIVATE varnel_startup varnel_test_support GTest::gtest_main)
gtest_discover_tests(startup_tests DISCOVERY_TIMEOUT 60)
