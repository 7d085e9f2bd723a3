# The main window's decisions, portable and built on every system so that
# they are tested natively; the Windows view draws what they decide.
add_library(vexo_gui_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_logic.cpp
)
target_include_directories(vexo_gui_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vexo_gui_logic PUBLIC vexo_core)
