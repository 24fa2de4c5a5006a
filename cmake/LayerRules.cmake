# Reading of the layer list (cmake/Layers.cmake): which declared folder a path belongs to and
# which folders its files may reach. Shared by the build and by the layer and namespace check
# scripts, with the reading of a source file line by line.

# sc_layers_load(file): reads the list; sets SC_LAYER_FOLDERS (every declared folder, bottom
# first), SC_LAYER_FREE_FOLDERS and SC_LAYER_RANK_<folder> (the position of its layer).
macro(sc_layers_load file)
    include(${file})
    set(SC_LAYER_FOLDERS "")
    set(_sc_rank 0)
    foreach(_sc_layer IN LISTS SC_LAYERS)
        separate_arguments(_sc_members UNIX_COMMAND "${_sc_layer}")
        foreach(_sc_folder IN LISTS _sc_members)
            if(DEFINED SC_LAYER_RANK_${_sc_folder})
                message(FATAL_ERROR "${file}: the folder ${_sc_folder} is declared twice")
            endif()
            list(APPEND SC_LAYER_FOLDERS ${_sc_folder})
            set(SC_LAYER_RANK_${_sc_folder} ${_sc_rank})
        endforeach()
        math(EXPR _sc_rank "${_sc_rank} + 1")
    endforeach()
endmacro()

# sc_layer_folder_of(path out): the declared folder (or free folder) that holds `path`, a path
# relative to the top of the tree; empty when none does. The longest declared prefix wins.
function(sc_layer_folder_of path out)
    set(best "")
    string(LENGTH "" bestLength)
    foreach(folder IN LISTS SC_LAYER_FOLDERS SC_LAYER_FREE_FOLDERS)
        string(FIND "${path}/" "${folder}/" at)
        string(LENGTH "${folder}" length)
        if(at EQUAL 0 AND length GREATER bestLength)
            set(best "${folder}")
            set(bestLength ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

# sc_layer_reach(from to out): sets `out` to empty when files of folder `from` may include
# headers of folder `to`, otherwise to the reason they may not.
function(sc_layer_reach from to out)
    set(reason "")
    if(from IN_LIST SC_LAYER_FREE_FOLDERS OR from STREQUAL to)
        # the tests and the benchmarks reach every folder; a folder reaches itself
    elseif(to IN_LIST SC_LAYER_FREE_FOLDERS)
        set(reason "the tests and benchmarks stand above every layer")
    elseif(SC_LAYER_RANK_${to} EQUAL SC_LAYER_RANK_${from})
        set(reason "a sibling in the same layer")
    elseif(SC_LAYER_RANK_${to} GREATER SC_LAYER_RANK_${from})
        set(reason "a layer above")
    endif()
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# sc_layer_reachable(from out): the declared folders that files of `from` may include.
function(sc_layer_reachable from out)
    set(reachable "")
    foreach(folder IN LISTS SC_LAYER_FOLDERS)
        sc_layer_reach(${from} ${folder} reason)
        if(reason STREQUAL "")
            list(APPEND reachable ${folder})
        endif()
    endforeach()
    set(${out} "${reachable}" PARENT_SCOPE)
endfunction()

# sc_read_lines(path out): the lines of a source file as a list, one element a line, so that the
# line numbers stay right. The characters that a CMake list treats specially stand in them as
# <bs>, <lb>, <rb> and <sc> for the backslash, "[", "]" and ";".
function(sc_read_lines path out)
    file(READ ${path} text)
    string(REPLACE "\\" "<bs>" text "${text}")
    string(REPLACE "[" "<lb>" text "${text}")
    string(REPLACE "]" "<rb>" text "${text}")
    string(REPLACE ";" "<sc>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()
