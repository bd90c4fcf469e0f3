# Checks that includes in app/ and host/ point only downward, so the layers stay layers:
#
#   framework  <-  utils  <-  services, ui_kit  <-  model  <-  library  <-  components
#              <-  screens  <-  the files at app/'s top (my_app, main)
#
# A folder may include its own files and any lower layer, never a higher one nor a sibling
# of its own layer. services, model and library hold no widgets: they include no Qt Widgets
# header. host/ never includes app/ (the App library is loaded at run time).
#
#   cmake -DSOURCE_DIR=<repository> -P scripts/check_include_direction.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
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
set(widget_headers
  QWidget QLabel QAbstractButton QPushButton QToolButton QCheckBox QRadioButton QLineEdit
  QTextEdit QPlainTextEdit QLayout QBoxLayout QVBoxLayout QHBoxLayout QGridLayout QFormLayout
  QStackedLayout QStackedWidget QScrollArea QAbstractScrollArea QScrollBar QFrame QDialog
  QMainWindow QApplication QMenu QMenuBar QStyle QStylePainter QStyleOption QGraphicsEffect
  QGraphicsBlurEffect QGraphicsScene QGraphicsView QSizePolicy QSpacerItem QSplitter
  QListView QListWidget QTreeView QTableView QHeaderView QComboBox QSlider QSpinBox
  QProgressBar QToolTip QShortcut QAction QFileDialog QMessageBox QInputDialog QSvgWidget)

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

set(faults "")
file(GLOB_RECURSE app_files RELATIVE "${SOURCE_DIR}/app" "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/app/*.cpp")
foreach(file IN LISTS app_files)
  layer_of("${file}" from)
  if(from STREQUAL "")
    list(APPEND faults "app/${file}: lies in no known layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/app/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" target "${line}")
    if(line MATCHES "\"")
      layer_of("${target}" to)
      if(NOT to STREQUAL "" AND NOT to STREQUAL from)
        if(NOT layer_${to} LESS layer_${from})
          list(APPEND faults "app/${file} (${from}) includes ${target} (${to})")
        elseif(from IN_LIST widget_free AND NOT to IN_LIST widget_free AND layer_${to} GREATER 1)
          list(APPEND faults "app/${file} (${from}, no widgets) includes ${target} (${to})")
        endif()
      endif()
    endif()
    if(from IN_LIST widget_free)
      string(REGEX REPLACE "^QtWidgets/" "" bare "${target}")
      if(target MATCHES "^QtWidgets" OR bare IN_LIST widget_headers)
        list(APPEND faults "app/${file} (${from}, no widgets) includes <${target}>")
      endif()
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE host_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/host/*.h" "${SOURCE_DIR}/host/*.cpp")
foreach(file IN LISTS host_files)
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    layer_of("${target}" to)
    if(NOT to STREQUAL "" OR target MATCHES "^app/")
      list(APPEND faults "${file} includes ${target} from the App library")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that point against the layers:\n  ${text}")
endif()
message(STATUS "Every include points downward.")
