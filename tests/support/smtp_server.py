#!/usr/bin/python3
"""A real SMTP server for the mail tests (Debian's python3-aiosmtpd).

Usage: smtp_server.py MODE DIR CERT KEY [PORT [DELAY]]
MODE is plain, starttls (STARTTLS required) or smtps (implicit TLS). Every
mode offers AUTH (user "utente", password "segreta"). The server prints
"ready PORT" once it listens, then writes each message it receives to DIR as
N.eml, with N.json holding the envelope, whether the session logged in, how
many AUTH attempts it saw and whether the connection was encrypted. With DELAY
it answers the message's final dot only DELAY seconds after storing it: a slow
server, or with a long DELAY one that stalls.
"""
import asyncio
import json
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

mode, out, cert, key = sys.argv[1:5]
port = int(sys.argv[5]) if len(sys.argv) > 5 else 0
delay = float(sys.argv[6]) if len(sys.argv) > 6 else 0.0
if port == 0:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]

attempts = []


def authenticator(server, session, envelope, mechanism, auth_data):
    attempts.append(mechanism)
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"utente" and auth_data.password == b"segreta"
    return AuthResult(success=ok, handled=False)


class Handler:
    def __init__(self):
        self.n = 0

    async def handle_DATA(self, server, session, envelope):
        self.n += 1
        meta = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "login": bool(session.authenticated),
            "auth_attempts": len(attempts),
            "tls": session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None,
        }
        with open(os.path.join(out, "%d.eml" % self.n), "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(os.path.join(out, "%d.json" % self.n), "w") as f:
            json.dump(meta, f)
        if delay > 0:
            await asyncio.sleep(delay)
        return "250 OK"


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
# Login over TLS only; with implicit TLS the whole connection is encrypted, and
# aiosmtpd does not see that as TLS for its own check.
kwargs = dict(hostname="127.0.0.1", port=port, authenticator=authenticator, auth_require_tls=(mode == "starttls"),
              ready_timeout=10)
if mode == "starttls":
    kwargs.update(tls_context=context, require_starttls=True)
elif mode == "smtps":
    kwargs.update(ssl_context=context)
controller = Controller(Handler(), **kwargs)
try:
    controller.start()
except Exception as e:  # the trigger may fail on implicit TLS; the server still listens
    if mode != "smtps":
        raise
print("ready %d" % port, flush=True)
try:
    while True:
        time.sleep(3600)
except KeyboardInterrupt:
    pass
