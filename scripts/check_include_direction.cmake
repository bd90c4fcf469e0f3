# Checks that includes in app/ and host/ point only downward, so the layers stay layers:
#
#   framework  <-  utils  <-  services, ui_kit  <-  model  <-  library  <-  components
#              <-  screens  <-  the files at app/'s top (my_app, main)
#
# A folder may include its own files and any lower layer, never a higher one nor a sibling
# of its own layer. services, model and library hold no widgets: they include no header of a
# Qt widget module. host/ never includes app/ (the App library is loaded at run time).
#
# The build holds most of this already (each layer compiles with only the layers below it on
# its include path, see app/CMakeLists.txt); this sees what the compiler cannot: a quoted
# relative path, which it finds next to the including file ("../components/…"), and
# <QtWidgets/…>, which Qt's own include root makes reachable from every layer.
#
#   cmake -DSOURCE_DIR=<repository> -DQT_WIDGET_INCLUDE_DIRS=<dir>[|<dir>…] -P scripts/check_include_direction.cmake
#
# QT_WIDGET_INCLUDE_DIRS names the folders of the Qt widget modules' headers (QtWidgets,
# QtSvgWidgets, …): a header found in one of them is a widget header.

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
string(REPLACE "|" ";" widget_dirs "${QT_WIDGET_INCLUDE_DIRS}")
if(NOT widget_dirs)
  message(FATAL_ERROR "QT_WIDGET_INCLUDE_DIRS names no folder of Qt widget headers")
endif()

set(layer_framework 0)
set(layer_utils 1)
set(layer_services 2)
set(layer_ui_kit 2)
set(layer_model 3)
set(layer_library 4)
set(layer_components 5)
set(layer_screens 6)
set(layer_top 7)
set(widget_free services model library)

# The layer of a path below app/ (e.g. "screens/home/macos_home.h"), or "" when it is not ours.
function(layer_of path out)
  string(REGEX MATCH "^[^/]+" first "${path}")
  if(path MATCHES "^[^/]+\\.(h|cpp)$")
    if(EXISTS "${SOURCE_DIR}/app/${path}")
      set(${out} top PARENT_SCOPE)
      return()
    endif()
  endif()
  if(DEFINED layer_${first} AND IS_DIRECTORY "${SOURCE_DIR}/app/${first}")
    set(${out} ${first} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Where a quoted include lands when the compiler finds it next to the including file: its
# path from SOURCE_DIR, or "" when it is looked up on the include path instead.
function(found_beside file target out)
  get_filename_component(dir "${SOURCE_DIR}/${file}" DIRECTORY)
  if(EXISTS "${dir}/${target}" AND NOT IS_DIRECTORY "${dir}/${target}")
    get_filename_component(path "${dir}/${target}" ABSOLUTE)
    file(RELATIVE_PATH path "${SOURCE_DIR}" "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(is_widget_header target out)
  set(${out} FALSE PARENT_SCOPE)
  if(target MATCHES "^Qt[A-Za-z]*Widgets(/|$)")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(dir IN LISTS widget_dirs)
    if(EXISTS "${dir}/${target}" AND NOT IS_DIRECTORY "${dir}/${target}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(include_line "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")

set(faults "")
file(GLOB_RECURSE app_files RELATIVE "${SOURCE_DIR}/app" "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/app/*.cpp")
foreach(file IN LISTS app_files)
  layer_of("${file}" from)
  if(from STREQUAL "")
    list(APPEND faults "app/${file}: lies in no known layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/app/${file}" includes REGEX "${include_line}")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "${include_line}" _ "${line}")
    set(quote "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    set(to "")
    set(beside "")
    if(quote STREQUAL "\"")
      found_beside("app/${file}" "${target}" beside)
    endif()
    if(beside MATCHES "^app/(.*)$")
      layer_of("${CMAKE_MATCH_1}" to)
    elseif(beside STREQUAL "")
      layer_of("${target}" to)
    endif()
    if(NOT to STREQUAL "" AND NOT to STREQUAL from)
      if(NOT layer_${to} LESS layer_${from})
        list(APPEND faults "app/${file} (${from}) includes ${target} (${to})")
      elseif(from IN_LIST widget_free AND NOT to IN_LIST widget_free AND layer_${to} GREATER 1)
        list(APPEND faults "app/${file} (${from}, no widgets) includes ${target} (${to})")
      endif()
    endif()
    if(from IN_LIST widget_free AND to STREQUAL "" AND beside STREQUAL "")
      is_widget_header("${target}" widget)
      if(widget)
        list(APPEND faults "app/${file} (${from}, no widgets) includes <${target}>")
      endif()
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE host_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/host/*.h" "${SOURCE_DIR}/host/*.cpp")
foreach(file IN LISTS host_files)
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "${include_line}")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "${include_line}" _ "${line}")
    set(quote "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    set(beside "")
    if(quote STREQUAL "\"")
      found_beside("${file}" "${target}" beside)
    endif()
    set(to "")
    if(beside STREQUAL "")
      layer_of("${target}" to)
    endif()
    if(beside MATCHES "^app/" OR NOT to STREQUAL "" OR target MATCHES "^app/")
      list(APPEND faults "${file} includes ${target} from the App library")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that point against the layers:\n  ${text}")
endif()
message(STATUS "Every include points downward.")
