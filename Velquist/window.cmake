# The main window, its pages and the engine-event handling (included by
# this folder's CMakeLists.txt once the core and its test doubles exist).
add_library(velquist_window STATIC
  app/autostart.cpp
  app/main_window.cpp
  app/main_window_controller.cpp
  app/main_window_factory.cpp
  app/popup_menu.cpp
  app/restart.cpp
  app/title_bar.cpp
  engine_link/host_event_dispatch.cpp
  engine_link/quote_row.cpp
  engine_link/quote_rows.cpp
  pages/code_lists.cpp
  pages/contract_picker.cpp
  pages/data_centre_controller.cpp
  pages/data_centre_page.cpp
  pages/market_page.cpp
  pages/market_page_controller.cpp
  pages/other_pages.cpp
  pages/page_handlers.cpp
  pages/products_page.cpp
  pages/products_page_controller.cpp
  pages/query_page.cpp
  pages/query_page_controller.cpp
  pages/http_catalogue.cpp
  pages/row_text.cpp
  pages/sharing_controller.cpp
  pages/subscribe_worker.cpp
  pages/system_handlers.cpp
  pages/system_page.cpp
  pages/system_page_controller.cpp
)
target_link_libraries(velquist_window PUBLIC velquist_core)
target_link_libraries(Velquist PRIVATE velquist_window)
include(system_tests.cmake)  # the sharing, TDX and system configuration tests

foreach(t engine_link/quote_row_test engine_link/quote_rows_test engine_link/host_event_dispatch_test
          pages/row_text_test pages/subscribe_worker_test pages/market_page_test pages/query_page_test app/main_window_test)
  get_filename_component(name ${t} NAME)
  velquist_add_test(${name} ${t}.cpp)
  target_link_libraries(${name} PRIVATE velquist_window)
endforeach()

# Screenshots of the window with the real component library.
velquist_add_test(window_screenshots_test app/window_screenshots_test.cpp)
target_link_libraries(window_screenshots_test PRIVATE velquist_window)
target_compile_definitions(window_screenshots_test PRIVATE
  VELQUIST_PLOTWICK_LIBRARY="$<TARGET_FILE:Plotwick>"
  VELQUIST_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/velquist")
add_dependencies(window_screenshots_test Plotwick)

# The products, data centre and contract picker handlers.
foreach(name products_page_test contract_picker_test data_centre_test)
  velquist_add_test(${name} pages/${name}.cpp)
  target_link_libraries(${name} PRIVATE velquist_window Qt6::Test)
  target_compile_definitions(${name} PRIVATE VELQUIST_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/velquist")
endforeach()
velquist_add_test(page_screens_test pages/page_screens_test.cpp)
target_link_libraries(page_screens_test PRIVATE velquist_window)
target_compile_definitions(page_screens_test PRIVATE
  VELQUIST_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/velquist"
  VELQUIST_REAL_PLOTWICK="$<TARGET_FILE:Plotwick>")
add_dependencies(page_screens_test Plotwick)

# The program against the simulated front, with the real libraries.
velquist_add_test(velquist_end_to_end_test app/end_to_end_test.cpp)
target_link_libraries(velquist_end_to_end_test PRIVATE velquist_end_to_end)

# The products page, the picker and the cache set against the simulated front.
velquist_add_test(pages_end_to_end_test pages/pages_end_to_end_test.cpp)
target_link_libraries(pages_end_to_end_test PRIVATE velquist_end_to_end)
