@echo off
rem The Brindlex Launcher check kit: runs the project's checks in the consoles
rem of this machine and writes a report zip beside this file (README.txt).
rem Double-click it, or run it from a prompt; what it is given goes on to the
rem runner (--consoles console_window or terminal, --minutes n, --no-wait).
setlocal
"%~dp0programs\check_runner.exe" %*
exit /b %errorlevel%
