# Layout, range, cursor maths and data rules of the minute and K-line charts
# (plain C++).
add_library(plotwick_chart_math STATIC chart_math.cpp kline_layout.cpp minute_layout.cpp
  kline_chart_state.cpp minute_chart_state.cpp)
ostrevin_layer(plotwick_chart_math plotwick)
target_link_libraries(plotwick_chart_math PUBLIC plotwick_indicators ostrevin_common)
set_target_properties(plotwick_chart_math PROPERTIES CXX_VISIBILITY_PRESET hidden)
if(OSTREVIN_SANITIZE)
  # Pixel maths must never divide by zero or cast a value out of range; GCC
  # leaves these two checks out of -fsanitize=undefined.
  target_compile_options(plotwick_chart_math PUBLIC
    -fsanitize=float-divide-by-zero,float-cast-overflow)
  target_link_options(plotwick_chart_math PUBLIC -fsanitize=float-divide-by-zero,float-cast-overflow)
endif()
foreach(t chart_math_test kline_layout_test minute_layout_test kline_chart_state_test
          minute_chart_state_test)
  ostrevin_add_test(${t} SOURCES ${t}.cpp LIBS plotwick_chart_math)
endforeach()

# The two chart kinds: drawing, widget and objects (Qt).
if(OSTREVIN_GUI AND TARGET Qt6::Widgets)
  add_library(plotwick_charts STATIC chart_text.cpp chart_canvas.cpp
    kline_chart_draw.cpp kline_chart.cpp minute_chart_draw.cpp minute_chart.cpp)
  set_target_properties(plotwick_charts PROPERTIES AUTOMOC ON CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(plotwick_charts PUBLIC plotwick_frame plotwick_chart_math plotwick_display_common)

  ostrevin_add_gui_test(charts_test
    SOURCES kline_chart_draw_test.cpp minute_chart_draw_test.cpp kline_chart_test.cpp
            minute_chart_test.cpp
    LIBS plotwick_testing plotwick_kinds)
endif()

# A host of the two charts through dlopen, as a new user writes one.
if(OSTREVIN_GUI AND TARGET Qt6::Widgets)
  ostrevin_add_gui_test(charts_host_test SOURCES charts_host_test.cpp
    LIBS plotwick_testing ${CMAKE_DL_LIBS})
  target_compile_definitions(charts_host_test PRIVATE PLOTWICK_LIBRARY="$<TARGET_FILE:Plotwick>")
  add_dependencies(charts_host_test Plotwick)
endif()
