# Runs scripts/check_include_direction.cmake against a small tree of layers, once per case
# with one include added to one file, and expects it to fail or pass as the case says.
#
#   cmake -DCHECK_SCRIPT=… -DQT_WIDGET_INCLUDE_DIRS=… -DWORK_DIR=… -P include_check_test.cmake

cmake_minimum_required(VERSION 3.20)

# expect | file | the line added to it
set(cases
  "passed|app/model/reader.cpp|"
  "passed|app/model/reader.cpp|#include \"framework/log.h\""
  "passed|app/model/reader.cpp|#include \"reader.h\""
  "passed|app/model/reader.cpp|#include <QFont>"
  "passed|app/components/chat_viewer/bubble.cpp|#include \"../../model/reader.h\""
  "passed|app/components/chat_viewer/bubble.cpp|#include \"../viewer.h\""
  "passed|app/components/chat_viewer/bubble.cpp|#include <QTabWidget>"
  "passed|host/window.cpp|#include \"host/window.h\""
  "passed|host/window.cpp|#include \"window.h\""
  "failed|app/model/reader.cpp|#include \"components/chat_viewer/bubble_kinds.h\""
  "failed|app/model/reader.cpp|#include <components/chat_viewer/bubble_kinds.h>"
  "failed|app/model/reader.cpp|#include \"../components/chat_viewer/bubble_kinds.h\""
  "failed|app/model/reader.cpp|  #  include   \"../components/viewer.h\""
  "failed|app/components/chat_viewer/bubble.cpp|#include \"../../screens/splash.h\""
  "failed|app/ui_kit/button.cpp|#include \"services/auth.h\""
  "failed|app/model/reader.cpp|#include \"ui_kit/button.h\""
  "failed|app/screens/splash.cpp|#include \"my_app.h\""
  "failed|app/model/reader.h|#include <QWidget>"
  "failed|app/model/reader.cpp|#include <QGraphicsOpacityEffect>"
  "failed|app/services/auth.cpp|#include <QTabWidget>"
  "failed|app/library/index.cpp|#include <QAbstractItemView>"
  "failed|app/model/reader.cpp|#include <QtWidgets/QWidget>"
  "failed|app/model/reader.cpp|#include <QtWidgets>"
  "failed|app/model/reader.cpp|#include <QtSvgWidgets/QSvgWidget>"
  "failed|host/window.cpp|#include \"../app/framework/log.h\""
  "failed|host/window.cpp|#include \"app/framework/log.h\""
  "failed|host/window.cpp|#include <framework/log.h>"
  "failed|app/stray/thing.cpp|")

set(tree_files
  app/my_app.h app/framework/log.h app/utils/theme.h app/services/auth.h app/services/auth.cpp
  app/ui_kit/button.h app/ui_kit/button.cpp app/model/reader.h app/model/reader.cpp
  app/library/index.cpp app/components/viewer.h app/components/chat_viewer/bubble_kinds.h
  app/components/chat_viewer/bubble.cpp app/screens/splash.h app/screens/splash.cpp
  host/window.h host/window.cpp)

set(wrong "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 expect)
  list(GET fields 1 file)
  list(LENGTH fields n)
  set(line "")
  if(n GREATER 2)
    list(GET fields 2 line)
  endif()

  file(REMOVE_RECURSE "${WORK_DIR}")
  foreach(f IN LISTS tree_files)
    file(WRITE "${WORK_DIR}/${f}" "#pragma once\n")
  endforeach()
  file(APPEND "${WORK_DIR}/${file}" "${line}\n")

  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${WORK_DIR} -DQT_WIDGET_INCLUDE_DIRS=${QT_WIDGET_INCLUDE_DIRS}
            -P "${CHECK_SCRIPT}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    set(got passed)
  else()
    set(got failed)
  endif()
  if(got STREQUAL "failed" AND NOT out MATCHES "${file}")
    set(got "failed without naming ${file}")
  endif()
  if(NOT got STREQUAL expect)
    list(APPEND wrong "${file} with '${line}': the check should have ${expect}, it ${got}:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")

if(wrong)
  list(JOIN wrong "\n" text)
  message(FATAL_ERROR "${text}")
endif()
