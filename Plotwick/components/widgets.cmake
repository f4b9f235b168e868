# The tab bar, list and status bar: their Qt-free model part, then (with the
# UI library) their drawing and objects, with tests.
add_library(plotwick_widgets_model STATIC
  ${CMAKE_CURRENT_LIST_DIR}/list_row_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_layout.cpp)
set_target_properties(plotwick_widgets_model PROPERTIES CXX_VISIBILITY_PRESET hidden)
ostrevin_layer(plotwick_widgets_model plotwick)
target_link_libraries(plotwick_widgets_model PUBLIC ostrevin_common)
foreach(t list_row_text_test list_model_test tab_layout_test)
  ostrevin_add_test(${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS plotwick_widgets_model)
endforeach()

if(OSTREVIN_GUI AND TARGET Qt6::Widgets)
  add_library(plotwick_widgets STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tab_render.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tab_group.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_render.cpp
    ${CMAKE_CURRENT_LIST_DIR}/object_status.cpp
    ${CMAKE_CURRENT_LIST_DIR}/list_render.cpp
    ${CMAKE_CURRENT_LIST_DIR}/object_list.cpp)
  set_target_properties(plotwick_widgets PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(plotwick_widgets PUBLIC plotwick_widgets_model plotwick_frame)
  ostrevin_add_gui_test(plotwick_widgets_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tab_group_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/object_status_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/object_list_test.cpp
    LIBS plotwick_testing plotwick_widgets)
endif()
