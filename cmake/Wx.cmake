# wxWidgets as two interface targets: wx_base (the base library only, for the
# libraries and tests that must run without a display) and wx_gui.
function(pellor_wx_target name)
    find_package(wxWidgets REQUIRED COMPONENTS ${ARGN})
    add_library(${name} INTERFACE)
    target_include_directories(${name} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(${name} INTERFACE ${wxWidgets_DEFINITIONS})
    target_compile_options(${name} INTERFACE ${wxWidgets_CXX_FLAGS})
    target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

if(NOT TARGET wx_base)
    pellor_wx_target(wx_base base)
    pellor_wx_target(wx_gui xrc html adv core base)
endif()
