# The web site address that the launcher shows on banner line 5 and opens
# with "START <address>" through the command interpreter.
#
# brindlex_site_url_problem(<address> <out-var>) sets <out-var> to an empty
# text when the address can be built in, and otherwise to the reason why not.
# An address is accepted when it
#  - starts with http:// or https:// (in lower case),
#  - holds at most 79 characters, so that it fits one row of an 80-column
#    console (80 characters would fill the row, and the line break after them
#    would leave an empty row),
#  - is made only of printable ASCII characters that cmd.exe takes literally
#    on the command line of START: no blank, no control or non-ASCII byte and
#    none of the characters in the table below,
#  - names a host: the part before the first / ? or #, less any user@ and
#    :port, is not empty.
# Used by the build (CMakeLists.txt) and by tests/site_url_test.cmake, which
# runs it in script mode (cmake -P) over a table of addresses.

set(brindlex_site_url_limit 79)

# Printable characters that cmd.exe does not take literally: the byte in
# hexadecimal, then what the character does on a command line.
set(brindlex_site_url_refused
  20 "a blank, which ends the address"
  22 "a double quote, which opens or closes a quoted part"
  27 "a single quote, which FOR and some programs read as a quote"
  26 "&, which separates commands"
  7c "|, which starts a pipe"
  3c "<, which redirects input"
  3e ">, which redirects output"
  5e "^, the escape character"
  25 "%, which expands variables"
  21 "!, which expands variables when delayed expansion is on"
  28 "(, which opens a command group"
  29 "), which closes a command group")

function(brindlex_site_url_problem address out_var)
  string(LENGTH "${address}" length)
  if(length EQUAL 0)
    set(${out_var} "it is empty" PARENT_SCOPE)
    return()
  endif()
  if(NOT address MATCHES "^https?://")
    set(${out_var} "it does not start with http:// or https://" PARENT_SCOPE)
    return()
  endif()
  if(length GREATER brindlex_site_url_limit)
    set(${out_var} "it has ${length} characters, more than the ${brindlex_site_url_limit} that fit on one banner line" PARENT_SCOPE)
    return()
  endif()
  # Byte by byte, so that a semicolon or a byte of a non-ASCII character is
  # seen as it is (lower-case hexadecimal pairs compare in byte order).
  string(HEX "${address}" hex)
  string(LENGTH "${hex}" hex_length)
  math(EXPR last "${hex_length} - 2")
  foreach(at RANGE 0 ${last} 2)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    list(FIND brindlex_site_url_refused "${byte}" index)
    if(NOT index EQUAL -1)
      math(EXPR index "${index} + 1")
      list(GET brindlex_site_url_refused ${index} reason)
      set(${out_var} "it contains ${reason} for cmd.exe" PARENT_SCOPE)
      return()
    endif()
    if(byte STRLESS "20" OR byte STRGREATER "7e")
      set(${out_var} "it contains a control character or a non-ASCII byte (0x${byte})" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  string(REGEX REPLACE "^https?://" "" host "${address}")
  string(REGEX REPLACE "[/?#].*$" "" host "${host}")
  string(REGEX REPLACE "^.*@" "" host "${host}")
  string(REGEX REPLACE ":[0-9]*$" "" host "${host}")
  if(host STREQUAL "")
    set(${out_var} "it names no host" PARENT_SCOPE)
    return()
  endif()
  set(${out_var} "" PARENT_SCOPE)
endfunction()

# The address as the text of a C string literal: backslashes doubled, and
# question marks escaped so that no "??" sequence can read as a trigraph.
function(brindlex_site_url_literal address out_var)
  string(REPLACE "\\" "\\\\" text "${address}")
  string(REPLACE "?" "\\?" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
