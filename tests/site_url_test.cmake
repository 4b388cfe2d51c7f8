# The build's check of the web site address (cmake/site_url.cmake), over a
# table of addresses it must accept and refuse, and the string literal it
# generates. Runs in script mode:
#
#   cmake -P tests/site_url_test.cmake
#
# Prints a PASS or FAIL line per row and ends with an error when a row failed.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/site_url.cmake)

set(failures 0)

# check(<address> <expected reason part, empty when it must be accepted>)
function(check address expected)
  brindlex_site_url_problem("${address}" problem)
  if(expected STREQUAL "")
    set(ok FALSE)
    if(problem STREQUAL "")
      set(ok TRUE)
    endif()
    set(want "accepted")
  else()
    string(FIND "${problem}" "${expected}" at)
    set(ok FALSE)
    if(NOT at EQUAL -1)
      set(ok TRUE)
    endif()
    set(want "refused (${expected})")
  endif()
  if(ok)
    message("PASS [${address}] ${want}")
  else()
    message("FAIL [${address}] should be ${want}, got: ${problem}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

# 79 characters fit one banner line; 80 do not.
string(REPEAT "a" 50 long_path)
set(exactly_79 "https://www.brindlex.example/${long_path}")
set(exactly_80 "${exactly_79}a")
string(LENGTH "${exactly_79}" n)
if(NOT n EQUAL 79)
  message(FATAL_ERROR "the test's long address has ${n} characters, not 79")
endif()
string(ASCII 127 delete)
string(ASCII 7 bell)

# Accepted.
check("https://www.brindlex.example/" "")
check("http://brindlex.example" "")
check("https://custom.brindlex.example/play?x=1" "")
check("https://brindlex.example:8080/news/index.html#top" "")
check("https://player@brindlex.example/" "")
check("http://192.168.0.1/" "")
check("https://brindlex.example/~idro/a-b_c.d+e*f$g@h[i]{j}`k" "")
check("https://brindlex.example/?a=1;b=2,c=3" "")
check("${exactly_79}" "")

# Refused: not an http or https address, or no host.
check("" "empty")
check("www.brindlex.example" "http:// or https://")
check("ftp://brindlex.example/" "http:// or https://")
check("file:///C:/game/readme.html" "http:// or https://")
check("HTTPS://BRINDLEX.EXAMPLE/" "http:// or https://")
check(" https://brindlex.example/" "http:// or https://")
check("https://" "no host")
check("https:///news" "no host")
check("https://?x=1" "no host")
check("https://:8080/" "no host")
check("https://player@/" "no host")

# Refused: longer than one banner line.
check("${exactly_80}" "80 characters")

# Refused: what cmd.exe does not take literally.
check("https://brindlex.example/my page" "a blank")
check("https://brindlex.example/ " "a blank")
check("https://brindlex.example/\"x\"" "double quote")
check("https://brindlex.example/it's" "single quote")
check("https://brindlex.example/?a=1&b=2" "&")
check("https://brindlex.example/a|b" "|")
check("https://brindlex.example/<b>" "<")
check("https://brindlex.example/a>b" ">")
check("https://brindlex.example/a^b" "^")
check("https://brindlex.example/a%20b" "%")
check("https://brindlex.example/hi!" "!")
check("https://brindlex.example/(a)" "(")
check("https://brindlex.example/a)" ")")
check("https://brindlex.example/\tx" "control character")
check("https://brindlex.example/\nx" "control character")
check("https://brindlex.example/${bell}" "control character")
check("https://brindlex.example/${delete}" "control character")
check("https://brindlex.example/café" "non-ASCII")

# The string literal in the generated header.
foreach(row
    "https://a.example/|https://a.example/"
    "https://a.example/play?x=1|https://a.example/play\\?x=1"
    "https://a.example/??=|https://a.example/\\?\\?="
    "https://a.example/a\\b|https://a.example/a\\\\b")
  string(REPLACE "|" ";" pair "${row}")
  list(GET pair 0 address)
  list(GET pair 1 expected)
  brindlex_site_url_literal("${address}" literal)
  if(literal STREQUAL expected)
    message("PASS literal [${address}] -> [${literal}]")
  else()
    message("FAIL literal [${address}] -> [${literal}], expected [${expected}]")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failed")
endif()
