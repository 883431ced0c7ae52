# The options dialogs, the scrambling dialog, the About box and their shared base.
target_sources(quelfin_ui PRIVATE
    ${CMAKE_SOURCE_DIR}/app/quelfindialog.cpp
    ${CMAKE_SOURCE_DIR}/app/messagebox.cpp
    ${CMAKE_SOURCE_DIR}/app/aboutdlg.cpp
    ${CMAKE_SOURCE_DIR}/convert/widthdlg.cpp
    ${CMAKE_SOURCE_DIR}/convert/symboldlg.cpp
    ${CMAKE_SOURCE_DIR}/convert/casedlg.cpp
    ${CMAKE_SOURCE_DIR}/convert/kanadlg.cpp
    ${CMAKE_SOURCE_DIR}/view/tabwidthdlg.cpp
    ${CMAKE_SOURCE_DIR}/scramble/cryptdlg.cpp
)
