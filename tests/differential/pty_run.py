#!/usr/bin/env python3
"""Runs a command on a pseudo terminal of its own, of a given size, and throws
its output away, keeping the last lines of plain text (escape sequences taken
out) in a file when it ends or is ended:

    pty_run.py COLUMNS ROWS TAIL_FILE COMMAND [ARGUMENT...]

Exits with the command's status. Wine's terminal console needs a terminal and
cuts its windows to the terminal's size, but nothing here reads its screen:
this costs far less than a terminal emulator would."""
import fcntl
import os
import re
import signal
import struct
import sys
import termios


def main():
    columns, rows, tail_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    command = sys.argv[4:]
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', rows, columns, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        if slave > 2:
            os.close(slave)
        os.execvp(command[0], command)
    os.close(slave)
    tail = bytearray()

    def keep_tail(*_):
        text = re.sub(rb'\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07]*\x07|.)', b'', bytes(tail))
        lines = [line.strip() for line in text.replace(b'\r', b'\n').split(b'\n')]
        with open(tail_file, 'wb') as f:
            f.write(b'\n'.join(line for line in lines if line)[-2000:] + b'\n')

    def ended(*_):
        keep_tail()
        try:
            os.killpg(pid, signal.SIGKILL)
        except OSError:
            pass
        os._exit(143)

    signal.signal(signal.SIGTERM, ended)
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        tail += data
        del tail[:-8192]
    _, status = os.waitpid(pid, 0)
    keep_tail()
    sys.exit(os.waitstatus_to_exitcode(status))


main()
