#!/usr/bin/python3
"""Real mail servers for the tests, on loopback only: an SMTP server
(aiosmtpd) that stores each mail's bytes exactly as received into a Maildir,
and a POP3 server (dovecot) that serves that Maildir.

  mail_servers.py start DIR   starts both in the background; DIR/state.json
                              then holds the ports, the Maildir and the login
  mail_servers.py stop DIR    stops them
"""
import json
import os
import pwd
import signal
import socket
import subprocess
import sys
import threading
import time
import uuid

USER, PASSWORD = "fonel", "fonel-test-pass"
# How long the servers may take to come up (or go) on a loaded machine.
STARTUP_SECONDS = 60


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def mail_owner():
    """dovecot never serves mail as root: root's runs use nobody."""
    if os.geteuid() == 0:
        p = pwd.getpwnam("nobody")
    else:
        p = pwd.getpwuid(os.getuid())
    return p.pw_uid, p.pw_gid, p.pw_name


def write_dovecot_conf(d, port, maildir, uid, gid):
    me = pwd.getpwuid(os.getuid()).pw_name
    with open(os.path.join(d, "passwd"), "w") as f:
        f.write(f"{USER}:{{PLAIN}}{PASSWORD}:{uid}:{gid}::{maildir}\n")
    os.makedirs(os.path.join(d, "run"), exist_ok=True)
    lines = [
        f"base_dir = {d}/run",
        f"state_dir = {d}/run",
        "protocols = pop3",
        "listen = 127.0.0.1",
        "ssl = no",
        "disable_plaintext_auth = no",
        "auth_mechanisms = plain",
        f"log_path = {d}/dovecot.log",
        f"first_valid_uid = {min(uid, 500)}",
        f"mail_location = maildir:{maildir}",
        "pop3_uidl_format = %08Xu%08Xv",
        f"passdb {{\n  driver = passwd-file\n  args = {d}/passwd\n}}",
        f"userdb {{\n  driver = static\n  args = uid={uid} gid={gid} home={maildir}\n}}",
        f"service pop3-login {{\n  inet_listener pop3 {{\n    address = 127.0.0.1\n    port = {port}\n  }}\n}}",
        "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n}",
        "service anvil {\n  chroot =\n}",
    ]
    if os.geteuid() != 0:
        lines += [f"default_login_user = {me}", f"default_internal_user = {me}",
                  "service pop3-login {\n  chroot =\n}"]
    conf = os.path.join(d, "dovecot.conf")
    with open(conf, "w") as f:
        f.write("\n".join(lines) + "\n")
    return conf


class MaildirHandler:
    """Stores each mail's bytes as received, and its envelope beside it."""

    def __init__(self, maildir, uid, gid, envelopes):
        self.maildir, self.uid, self.gid, self.envelopes = maildir, uid, gid, envelopes

    async def handle_DATA(self, server, session, envelope):
        name = f"{time.time():.6f}.{uuid.uuid4().hex}.fonel"
        tmp = os.path.join(self.maildir, "tmp", name)
        data = envelope.original_content
        if not data.endswith(b"\r\n"):
            data += b"\r\n"
        with open(tmp, "wb") as f:
            f.write(data)
        os.chown(tmp, self.uid, self.gid)
        os.rename(tmp, os.path.join(self.maildir, "new", name))
        with open(self.envelopes, "a") as f:
            f.write(json.dumps({"file": name, "mail_from": envelope.mail_from,
                                "rcpt_tos": envelope.rcpt_tos}) + "\n")
        return "250 OK"


def serve(d):
    from aiosmtpd.controller import Controller

    uid, gid, _ = mail_owner()
    maildir = os.path.join(d, "Maildir")
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    for root, dirs, _ in os.walk(maildir):
        os.chown(root, uid, gid)
    os.chown(d, uid, gid) if os.geteuid() == 0 else None
    pop3_port = free_port()
    conf = write_dovecot_conf(d, pop3_port, maildir, uid, gid)
    dovecot = subprocess.Popen(["dovecot", "-F", "-c", conf],
                               stdout=open(os.path.join(d, "dovecot.out"), "w"), stderr=subprocess.STDOUT)
    handler = MaildirHandler(maildir, uid, gid, os.path.join(d, "envelopes.jsonl"))
    smtp_port = free_port()
    controller = Controller(handler, hostname="127.0.0.1", port=smtp_port, decode_data=False)
    controller.start()
    deadline = time.monotonic() + STARTUP_SECONDS
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", pop3_port), timeout=1).close()
            break
        except OSError:
            if dovecot.poll() is not None:
                sys.exit("dovecot ended: see " + os.path.join(d, "dovecot.log"))
            time.sleep(0.05)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    state = {"smtp_port": smtp_port, "pop3_port": pop3_port, "maildir": maildir,
             "user": USER, "password": PASSWORD, "pid": os.getpid()}
    tmp = os.path.join(d, "state.json.tmp")
    with open(tmp, "w") as f:
        json.dump(state, f)
    os.rename(tmp, os.path.join(d, "state.json"))
    # Never outlive the test run by much.
    stop.wait(timeout=3600)
    controller.stop()
    dovecot.terminate()
    dovecot.wait(10)
    os.remove(os.path.join(d, "state.json"))


def start(d):
    os.makedirs(d, exist_ok=True)
    state = os.path.join(d, "state.json")
    if os.path.exists(state):
        os.remove(state)
    log = open(os.path.join(d, "servers.log"), "w")
    proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", d],
                            stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    deadline = time.monotonic() + 2 * STARTUP_SECONDS
    while time.monotonic() < deadline:
        if os.path.exists(state):
            print(open(state).read())
            return 0
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    sys.stderr.write(open(os.path.join(d, "servers.log")).read())
    return 1


def stop(d):
    state = os.path.join(d, "state.json")
    if not os.path.exists(state):
        return 0
    pid = json.load(open(state))["pid"]
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return 0
    deadline = time.monotonic() + STARTUP_SECONDS
    while time.monotonic() < deadline:
        if not os.path.exists(state):
            break
        time.sleep(0.05)
    return 0


if __name__ == "__main__":
    cmd, d = sys.argv[1], os.path.abspath(sys.argv[2])
    sys.exit({"start": start, "stop": stop, "serve": serve}[cmd](d) or 0)
