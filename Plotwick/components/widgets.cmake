# The tab bar, list and status bar: their Qt-free model part and its tests.
add_library(plotwick_widgets_model STATIC
  ${CMAKE_CURRENT_LIST_DIR}/list_row_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_layout.cpp)
set_target_properties(plotwick_widgets_model PROPERTIES CXX_VISIBILITY_PRESET hidden)
target_include_directories(plotwick_widgets_model PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(plotwick_widgets_model PUBLIC ostrevin_common)
foreach(t list_row_text_test list_model_test tab_layout_test)
  ostrevin_add_test(${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS plotwick_widgets_model)
endforeach()
