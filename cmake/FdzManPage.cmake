# Makes the manual page fdz(1) from the help of the fdz that was built, so that the page says
# what `fdz --help` and `fdz COMMAND --help` say.
#   cmake -DFDZ=.../fdz -DOUT=.../fdz.1 -P FdzManPage.cmake
string(ASCII 1 kSemicolon)   # stands in for ';' while texts are split into lines

function(fdz_help out)
  execute_process(COMMAND "${FDZ}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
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
string(REPLACE "\n" ";" usage_lines "${usage}")
foreach(line IN LISTS usage_lines)
  if(NOT line MATCHES "^  fdz ([a-z][a-z0-9-]*)")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  fdz_help(help ${name} --help)
  # "usage: fdz SYNOPSIS", a blank line, the summary, and the details after the next blank line.
  if(NOT help MATCHES "^usage: fdz ([^\n]*)\n(\n([^\n]*)\n)?(\n(.*))?$")
    message(FATAL_ERROR "fdz ${name} --help: unexpected layout:\n${help}")
  endif()
  roff(synopsis "${CMAKE_MATCH_1}")
  set(summary "${CMAKE_MATCH_3}")
  roff_details(details "${CMAKE_MATCH_5}")
  string(APPEND commands ".SS \"fdz ${synopsis}\"\n")
  if(summary)
    roff(summary "${summary}")
    string(APPEND commands "${summary}\n")
  endif()
  if(details)
    string(APPEND commands ".PP\n${details}")
  endif()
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
.TP
.B 0
the command did what it was asked; the file is valid
.TP
.B 1
the command failed or the file is invalid; nothing was written
.TP
.B 2
wrong arguments
.SH FILES
.TP
.I FILE.scff
the station configuration that a settings file
.I FILE.fdz
is read with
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
string(REPLACE "${kSemicolon}" ";" page "${page}")
file(WRITE "${OUT}" "${page}")
