# Layout, range, cursor maths and data rules of the minute and K-line charts
# (plain C++).
add_library(plotwick_chart_math STATIC chart_math.cpp kline_layout.cpp minute_layout.cpp
  kline_chart_state.cpp minute_chart_state.cpp)
target_include_directories(plotwick_chart_math PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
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
