# Makes the manual page fdz(1) from the help of the fdz that was built, so that the page says
# what `fdz --help` and `fdz COMMAND --help` say.
#   cmake -DFDZ=.../fdz -DOUT=.../fdz.1 -P FdzManPage.cmake
string(ASCII 1 kSemicolon)   # stands in for ';' while texts are split into lines

function(fdz_help out)
  # The page is English whatever the builder's locale.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE= "${FDZ}" ${ARGN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "fdz ${ARGN} failed (${rc})")
  endif()
  string(REPLACE ";" "${kSemicolon}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# In troff a backslash is \e and a minus \-; a line must not start with a control character.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The longer text of a command: paragraphs, and "  OPTION  meaning" lines as tagged paragraphs.
function(roff_details out text)
  set(page "")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      string(APPEND page ".PP\n")
    elseif(line MATCHES "^  ([^ ](.*[^ ])?)   *([^ ].*)$")
      # (one MATCHES per branch: a failed one clears the captures of the other)
      roff(tag "${CMAKE_MATCH_1}")
      roff(meaning "${CMAKE_MATCH_3}")
      string(APPEND page ".TP\n\\fB${tag}\\fR\n${meaning}\n")
    else()
      string(STRIP "${line}" line)
      roff(line "${line}")
      string(APPEND page "${line}\n")
    endif()
  endforeach()
  set(${out} "${page}" PARENT_SCOPE)
endfunction()

fdz_help(version --version)
string(STRIP "${version}" version)
fdz_help(usage --help)

set(commands "")
set(exits "")
string(REPLACE "\n" ";" usage_lines "${usage}")
foreach(line IN LISTS usage_lines)
  if(NOT line MATCHES "^  fdz ([a-z][a-z0-9-]*)")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  fdz_help(help ${name} --help)
  # "usage: fdz SYNOPSIS", a blank line, the summary, the details, "Options:" and "Exit status:".
  if(NOT help MATCHES "^usage: fdz ([^\n]*)\n\n([^\n]*)\n(.*)$")
    message(FATAL_ERROR "fdz ${name} --help: unexpected layout:\n${help}")
  endif()
  roff(synopsis "${CMAKE_MATCH_1}")
  roff(summary "${CMAKE_MATCH_2}")
  set(rest "${CMAKE_MATCH_3}")
  string(FIND "${rest}" "\nExit status:\n" at_exit)
  if(at_exit LESS 0)
    message(FATAL_ERROR "fdz ${name} --help: no exit statuses:\n${help}")
  endif()
  string(SUBSTRING "${rest}" ${at_exit} -1 exit_text)
  string(SUBSTRING "${rest}" 0 ${at_exit} rest)
  string(REPLACE "\nExit status:\n" "" exit_text "${exit_text}")
  string(FIND "${rest}" "\nOptions:\n" at_options)
  set(options_text "")
  if(at_options GREATER_EQUAL 0)
    string(SUBSTRING "${rest}" ${at_options} -1 options_text)
    string(SUBSTRING "${rest}" 0 ${at_options} rest)
    string(REPLACE "\nOptions:\n" "" options_text "${options_text}")
  endif()
  string(APPEND commands ".SS \"fdz ${synopsis}\"\n${summary}\n")
  string(STRIP "${rest}" rest)
  if(rest)
    roff_details(details "${rest}")
    string(APPEND commands ".PP\n${details}")
  endif()
  if(options_text)
    roff_details(details "${options_text}")
    string(APPEND commands "${details}")
  endif()
  roff_details(details "${exit_text}")
  string(APPEND exits ".SS \"fdz ${name}\"\n${details}")
endforeach()

set(page [=[.TH FDZ 1 "" "@VERSION@" "QB3FDZ"
.SH NAME
fdz \- settings files and station configurations of fault recorders, without a window
.SH SYNOPSIS
.B fdz
.I COMMAND
.RI [ ARGS ]
.br
.B fdz
.I COMMAND
.B \-\-help
.br
.B fdz \-\-version
.SH DESCRIPTION
A fault recorder starts a recording when one of its start criteria is met. Which criteria it
offers, which are switched on and their thresholds are its settings, kept in a settings file
.I FILE.fdz
(one 6028\-byte record) next to the station configuration
.I FILE.scff
that describes its units and channels.
.B fdz
reads, checks and changes these files without the settings window
.RB ( qb3fdz\-host ).
Texts are shown in the terminal's character set (UTF\-8 when unknown); the files keep GBK.
Every file that
.B fdz
writes is replaced durably: a failed write leaves the old file as it was.
.SH COMMANDS
@COMMANDS@.SH EXIT STATUS
Every command exits 1 when its output could not be written (a full disk, a closed pipe), and 2
when it is called wrongly. Beyond that:
@EXITS@.SH FILES
.TP
.I FILE.scff
the station configuration that a settings file
.I FILE.fdz
is read with
.TP
.I .qb3fdz\-history.sqlite
the history of the settings files of a folder, in that folder: every version this module's
saves recorded, SHA\-256 chained; SQLite keeps its journal beside it in
.I .qb3fdz\-history.sqlite\-wal
and
.IR .qb3fdz\-history.sqlite\-shm ,
which belong to it (copy, move and back up the three together)
.TP
.I $XDG_DATA_HOME/qb3fdz/history.sqlite
.RI ( ~/.local/share/qb3fdz/history.sqlite ,
with its
.I \-wal
and
.I \-shm
files) the history of settings files whose folder cannot hold one
.TP
.I /usr/share/bash\-completion/completions/fdz
completion of the commands and options of
.B fdz
in bash
.SH SEE ALSO
.BR qb3fdz\-host ,
the settings window on the same files
]=])
roff(version "${version}")
string(REPLACE "@VERSION@" "${version}" page "${page}")
string(REPLACE "@COMMANDS@" "${commands}" page "${page}")
string(REPLACE "@EXITS@" "${exits}" page "${page}")
string(REPLACE "${kSemicolon}" ";" page "${page}")
file(WRITE "${OUT}" "${page}")
