# The quote panel (kind 205) and the account panel (kind 212): Qt objects on
# the frame, their drawing, and their tests.
add_library(plotwick_market_panels STATIC quote_panel.cpp quote_panel_draw.cpp account_panel.cpp
  account_panel_draw.cpp render_relay.cpp)
set_target_properties(plotwick_market_panels PROPERTIES AUTOMOC ON CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(plotwick_market_panels PUBLIC plotwick_display_common plotwick_frame)
ostrevin_add_gui_test(market_panels_test
  SOURCES quote_panel_draw_test.cpp quote_panel_test.cpp account_panel_test.cpp
  LIBS plotwick_testing plotwick_market_panels)
ostrevin_add_gui_test(market_panels_host_test SOURCES panels_host_test.cpp
  LIBS plotwick_testing ${CMAKE_DL_LIBS})
target_compile_definitions(market_panels_host_test PRIVATE PLOTWICK_LIBRARY="$<TARGET_FILE:Plotwick>")
add_dependencies(market_panels_host_test Plotwick)
