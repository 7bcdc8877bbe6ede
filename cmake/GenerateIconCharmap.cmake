# Reads the style sheet that ships with an icon font and writes its name -> code point table.
#
#   cmake -DCSS=<style sheet> -DPREFIX=<class prefix, e.g. mdi> -DOUTPUT=<table> -P GenerateIconCharmap.cmake
#
# A rule such as `.mdi-play::before { content: "\F040A"; }` (or `.ph-bold.ph-play:before`, or a
# group of selectors sharing one rule) gives the line "play f040a". The table has one icon a line,
# name and lower-case hexadecimal code point separated by one space, sorted by name, and is read by
# IconFont at run time. A style sheet that yields no icon, or one name with two code points, stops
# the build: the package's layout has changed and the table would be wrong.
cmake_minimum_required(VERSION 3.25)

foreach(var CSS PREFIX OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "GenerateIconCharmap: -D${var}=... is required")
    endif()
endforeach()

file(READ "${CSS}" css)

# Make the sheet a CMake list of tokens: the text between braces, and the braces themselves.
# Semicolons would split declarations and square brackets would stop list splitting; neither is
# needed to find the rules.
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" css "${css}")
string(REPLACE ";" " " css "${css}")
string(REPLACE "[" " " css "${css}")
string(REPLACE "]" " " css "${css}")
string(REPLACE "{" ";{;" css "${css}")
string(REPLACE "}" ";};" css "${css}")

set(entries "")
set(in_rule FALSE)
set(selectors "")
set(previous "")
foreach(token IN LISTS css)
    if(token STREQUAL "{")
        set(selectors "${previous}")
        set(body "")
        set(in_rule TRUE)
    elseif(token STREQUAL "}")
        if(in_rule AND body MATCHES "content:[ \t\r\n]*[\"']\\\\([0-9a-fA-F]+)[\"']")
            string(TOLOWER "${CMAKE_MATCH_1}" code)
            string(REPLACE "," ";" selector_list "${selectors}")
            foreach(selector IN LISTS selector_list)
                string(STRIP "${selector}" selector)
                if(selector MATCHES "\\.${PREFIX}-([a-z0-9-]+)::?before$")
                    set(name "${CMAKE_MATCH_1}")
                    if(DEFINED code_of_${name})
                        if(NOT code_of_${name} STREQUAL code)
                            message(FATAL_ERROR "${CSS}: icon '${name}' has two code points, "
                                                "${code_of_${name}} and ${code}")
                        endif()
                    else()
                        set(code_of_${name} "${code}")
                        list(APPEND entries "${name} ${code}")
                    endif()
                endif()
            endforeach()
        endif()
        set(in_rule FALSE)
    else()
        set(previous "${token}")
        if(in_rule)
            set(body "${token}")
        endif()
    endif()
endforeach()

list(LENGTH entries count)
if(count EQUAL 0)
    message(FATAL_ERROR "${CSS}: no '.${PREFIX}-<name>:before' rule with a content code point found")
endif()
list(SORT entries)
list(JOIN entries "\n" text)
file(WRITE "${OUTPUT}.tmp" "${text}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
