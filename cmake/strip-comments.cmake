# Run by CPack before it builds the packages: the programs lose the .comment and .note sections
# that plain stripping leaves (the compiler's name and version, nothing the programs use). Each
# package's files lie in a folder of its component.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/bin/*")
foreach(program ${programs})
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${program}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot strip ${program}")
    endif()
endforeach()
