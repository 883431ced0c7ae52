# The main window, the view, the command table, help and the resources; and the program itself.
set_property(TARGET quelfin_ui PROPERTY AUTORCC ON)
target_sources(quelfin_ui PRIVATE
    ${CMAKE_SOURCE_DIR}/app/quelfinapp.cpp
    ${CMAKE_SOURCE_DIR}/app/mainframe.cpp
    ${CMAKE_SOURCE_DIR}/app/commandtable.cpp
    ${CMAKE_SOURCE_DIR}/app/guishell.cpp
    ${CMAKE_SOURCE_DIR}/app/helpwindow.cpp
    ${CMAKE_SOURCE_DIR}/app/helptexts.cpp
    ${CMAKE_SOURCE_DIR}/app/filedialog.cpp
    ${CMAKE_SOURCE_DIR}/app/resources/quelfin.qrc
    ${CMAKE_SOURCE_DIR}/view/quelfinview.cpp
    ${CMAKE_SOURCE_DIR}/view/sjisdisplay.cpp
)

add_executable(quelfin ${CMAKE_SOURCE_DIR}/app/main.cpp)
target_link_libraries(quelfin PRIVATE quelfin_ui)
target_compile_options(quelfin PRIVATE ${QUELFIN_WARNINGS})
set_target_properties(quelfin PROPERTIES
    OUTPUT_NAME quelfin
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

add_subdirectory(${CMAKE_SOURCE_DIR}/tools/dialogshots ${CMAKE_BINARY_DIR}/tools/dialogshots)

# The page's timing tool (make bench builds it; run build-bench/quelfin-view-bench).
if(QUELFIN_BENCH)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tools/bench/view ${CMAKE_BINARY_DIR}/tools/bench/view)
endif()
