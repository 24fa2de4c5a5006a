#!/usr/bin/python3
"""A relay that misbehaves on purpose, on 127.0.0.1 at a free port.

Prints the port, accepts one connection, then for each REPLY argument sends it and reads one
command line; after the last reply it closes. In a reply "\\n" stands for CRLF and "{last}" for
the last command line read; the reply "STARTTLS-GO" answers 220 and turns the link into TLS
with --cert and --key; "DATA-GO" answers 354 and reads the message up to its ".". Every command line read is written, one a line, to --commands.
"""
import argparse
import socket
import ssl

ap = argparse.ArgumentParser()
ap.add_argument("--folder")
ap.add_argument("--commands", required=True)
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("replies", nargs="*")
args = ap.parse_args()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
conn, _ = listener.accept()
received = []
reader = conn.makefile("rb")
try:
    for reply in args.replies:
        if reply == "STARTTLS-GO":
            conn.sendall(b"220 go ahead\r\n")
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(args.cert, args.key)
            conn = context.wrap_socket(conn, server_side=True)
            reader = conn.makefile("rb")
        elif reply == "DATA-GO":
            conn.sendall(b"354 go ahead\r\n")
            while reader.readline() not in (b".\r\n", b""):
                pass
            received.append("<message>")
            continue
        else:
            text = reply.replace("\\n", "\r\n").replace("{last}", received[-1] if received else "")
            conn.sendall(text.encode() + b"\r\n")
        line = reader.readline()
        if not line:
            break
        received.append(line.rstrip(b"\r\n").decode(errors="replace"))
except (OSError, ssl.SSLError):
    pass
with open(args.commands, "w") as f:
    f.write("".join(c + "\n" for c in received))
conn.close()
