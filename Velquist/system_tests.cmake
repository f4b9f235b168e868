# The sharing services, the TDX import, the system configuration page and the restart.
foreach(name sharing_test system_page_test)
  velquist_add_test(${name} pages/${name}.cpp)
  target_link_libraries(${name} PRIVATE velquist_window Qt6::Test)
endforeach()
velquist_add_test(system_screens_test pages/system_screens_test.cpp)
target_link_libraries(system_screens_test PRIVATE velquist_window)
target_compile_definitions(system_screens_test PRIVATE
  VELQUIST_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/velquist"
  VELQUIST_REAL_PLOTWICK="$<TARGET_FILE:Plotwick>")
add_dependencies(system_screens_test Plotwick)
# The restart of the real executable under libfaketime.
velquist_add_test(restart_process_test app/restart_test.cpp)
target_compile_definitions(restart_process_test PRIVATE VELQUIST_EXECUTABLE="$<TARGET_FILE:Velquist>")
add_dependencies(restart_process_test Velquist)
# The sharing page's addresses against the real engine's HTTP service, which
# listens on the fixed port 9713: one such test at a time.
add_executable(sharing_end_to_end_test pages/sharing_end_to_end_test.cpp ${VELQUIST_TEST_MAIN})
set_target_properties(sharing_end_to_end_test PROPERTIES AUTOMOC ON)
target_link_libraries(sharing_end_to_end_test PRIVATE velquist_end_to_end velquist_testing
                      GTest::gtest GTest::gmock Threads::Threads)
gtest_discover_tests(sharing_end_to_end_test DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 RESOURCE_LOCK http_port_9713)
