# Compiles go through ccache when it is installed, so that a second build tree or another clone of
# the project (the test command's fresh checkout) reuses what an earlier build compiled.
#
# The base folder turns the checkout's absolute paths into relative ones before they are hashed
# and before the compiler sees them, and the build folder is left out of the hash of objects with
# debug information, so that clones in other folders hit the same entries. The content of the
# source, of every header it reads and the compiler's options are hashed as always: a changed
# header or definition is compiled again. The cache lives where ccache keeps it for the user
# (~/.cache/ccache), never inside the checkout.
#
#   quorix_use_compiler_cache(<checkout folder>)
option(QUORIX_CCACHE "Compile through ccache when it is installed" ON)

function(quorix_use_compiler_cache base)
    if(NOT QUORIX_CCACHE OR CMAKE_CXX_COMPILER_LAUNCHER)
        return()
    endif()
    find_program(QUORIX_CCACHE_PROGRAM ccache)
    if(NOT QUORIX_CCACHE_PROGRAM)
        return()
    endif()
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${base} CCACHE_NOHASHDIR=1
                 ${QUORIX_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
endfunction()
