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
