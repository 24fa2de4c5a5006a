#!/usr/bin/python3
"""A relay that misbehaves on purpose, on 127.0.0.1 at a free port.

Prints the port, accepts one connection, then for each REPLY argument sends it (with "\\n"
standing for CRLF) and reads one command line; after the last reply it closes. Every command
line it read is written, one a line, to the file given with --commands.
"""
import argparse
import socket

ap = argparse.ArgumentParser()
ap.add_argument("--folder")
ap.add_argument("--commands", required=True)
ap.add_argument("replies", nargs="*")
args = ap.parse_args()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
conn, _ = listener.accept()
received = []
reader = conn.makefile("rb")
for reply in args.replies:
    conn.sendall(reply.replace("\\n", "\r\n").encode() + b"\r\n")
    line = reader.readline()
    if not line:
        break
    received.append(line.rstrip(b"\r\n").decode(errors="replace"))
with open(args.commands, "w") as f:
    f.write("".join(c + "\n" for c in received))
conn.close()
