#!/usr/bin/python3
"""SMTP relay for the mail tests, on 127.0.0.1 at a free port.

Prints the port on its first line, then serves until standard input closes. Every message it
accepts becomes two files in FOLDER: N.eml (the DATA as received, dot-stuffing undone) and
N.env (the envelope, the signed-in user, whether the link was TLS).
"""
import argparse
import asyncio
import logging
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Keeper:
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = refused
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("from=%s\n" % envelope.mail_from)
            f.write("to=%s\n" % ",".join(envelope.rcpt_tos))
            f.write("tls=%s\n" % ("yes" if session.ssl else "no"))
            f.write("user=%s\n" % getattr(session, "peer_user", ""))
        os.rename(base + ".tmp", base + ".eml")
        return "250 OK"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--folder", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--exclude-mech", action="append", default=[])
    ap.add_argument("--refuse-rcpt", action="append", default=[])
    args = ap.parse_args()
    # Refused handshakes are what some tests want; their tracebacks are noise.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and args.user is not None
              and auth_data.login == args.user.encode() and auth_data.password == args.password.encode())
        if ok:
            session.peer_user = args.user
        return AuthResult(success=ok, handled=False)

    keeper = Keeper(args.folder, args.refuse_rcpt)

    def factory():
        return SMTP(keeper, hostname="peer.test", tls_context=context, require_starttls=False,
                    authenticator=authenticate if args.user else None, auth_required=bool(args.user),
                    auth_require_tls=True, auth_exclude_mechanism=args.exclude_mech)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print(server.sockets[0].getsockname()[1], flush=True)

    done = loop.create_future()
    loop.add_reader(sys.stdin.fileno(), lambda: done.done() or (not sys.stdin.buffer.read1(4096) and done.set_result(None)))
    loop.run_until_complete(done)
    server.close()


if __name__ == "__main__":
    main()
