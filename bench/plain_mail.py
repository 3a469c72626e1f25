#!/usr/bin/python3
"""The plain clients the mail benchmark compares Fonel with, against the same
loopback servers in the same run. Each prints one line of milliseconds, timed
here from before the connection to after QUIT.

  plain_mail.py smtp PORT FROM TO MAILFILE ROUNDS   median of ROUNDS sends
  plain_mail.py pop3 PORT USER PASS                 STAT, LIST and RETR of every
                                                    mail, QUIT (nothing deleted)
"""
import poplib
import smtplib
import statistics
import sys
import time


def smtp(port, sender, to, path, rounds):
    mail = open(path, "rb").read()
    times = []
    for _ in range(int(rounds)):
        t = time.perf_counter()
        s = smtplib.SMTP("127.0.0.1", int(port))
        s.helo("localhost")
        s.sendmail(sender, [to], mail)
        s.quit()
        times.append((time.perf_counter() - t) * 1000)
    print(f"{statistics.median(times):.3f}")


def pop3(port, user, password):
    t = time.perf_counter()
    p = poplib.POP3("127.0.0.1", int(port))
    p.user(user)
    p.pass_(password)
    count, _ = p.stat()
    for i in range(1, count + 1):
        p.list(i)
        p.retr(i)
    p.quit()
    print(f"{(time.perf_counter() - t) * 1000:.3f} {count}")


if __name__ == "__main__":
    {"smtp": smtp, "pop3": pop3}[sys.argv[1]](*sys.argv[2:])
