#!/usr/bin/env python3
"""The fake network printer of the tests (standard library only).

Listens on 127.0.0.1 only, on ports it chooses, and writes them with its pid
to DIR/ports ("raw=N", "rkp=N", "pid=N").  The raw-data port keeps each job
it is sent as DIR/jobs/job-N.bin.  The job-language port answers the
inquiries "@RKP INQUIRE TOTALSTATUS" and "@RKP SDC FORMLIST" (an ESC 01 in
front is allowed) with the bytes of the reply files TOTALSTATUS and FORMLIST
of the replies folder; other lines get no answer.  Everything received is
logged to DIR/log.  Ends by itself after IDLE seconds without a connection
or bytes, or on SIGTERM.
"""
import argparse
import os
import selectors
import signal
import socket
import sys
import time

INQUIRIES = {b"@RKP INQUIRE TOTALSTATUS": "TOTALSTATUS", b"@RKP SDC FORMLIST": "FORMLIST"}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dir", required=True, help="folder for ports, log and jobs")
    ap.add_argument("--replies", help="folder of the reply files (default: DIR/replies)")
    ap.add_argument("--idle", type=float, default=30.0, help="seconds without traffic before ending")
    args = ap.parse_args()
    base = os.path.abspath(args.dir)
    replies = os.path.abspath(args.replies or os.path.join(base, "replies"))
    jobs = os.path.join(base, "jobs")
    os.makedirs(jobs, exist_ok=True)
    log = open(os.path.join(base, "log"), "a", buffering=1)

    def note(text):
        log.write(text + "\n")

    sel = selectors.DefaultSelector()
    listeners = {}
    for name in ("raw", "rkp"):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", 0))
        s.listen(8)
        s.setblocking(False)
        listeners[name] = s
        sel.register(s, selectors.EVENT_READ, ("listen", name))
    tmp = os.path.join(base, "ports.tmp")
    with open(tmp, "w") as f:
        for name, s in listeners.items():
            f.write("%s=%d\n" % (name, s.getsockname()[1]))
        f.write("pid=%d\n" % os.getpid())
    os.replace(tmp, os.path.join(base, "ports"))

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    last = time.monotonic()
    job_number = [0]
    state = {}

    def reply_for(line):
        line = line.rstrip(b"\r")
        if line.startswith(b"\x1b\x01"):
            line = line[2:]
        name = INQUIRIES.get(line.strip())
        if name is None:
            return None
        try:
            with open(os.path.join(replies, name), "rb") as f:
                return f.read()
        except OSError:
            return None

    while not stopping:
        if time.monotonic() - last > args.idle:
            note("idle: ending")
            break
        for key, _ in sel.select(timeout=0.2):
            kind, name = key.data
            if kind == "listen":
                conn, _ = key.fileobj.accept()
                conn.setblocking(False)
                job = None
                if name == "raw":
                    job_number[0] += 1
                    job = open(os.path.join(jobs, "job-%d.bin" % job_number[0]), "wb")
                state[conn] = {"kind": name, "buf": b"", "job": job}
                sel.register(conn, selectors.EVENT_READ, ("conn", name))
                note("%s: connected" % name)
                last = time.monotonic()
                continue
            conn = key.fileobj
            st = state[conn]
            try:
                data = conn.recv(65536)
            except OSError:
                data = b""
            last = time.monotonic()
            if not data:
                sel.unregister(conn)
                conn.close()
                if st["job"]:
                    st["job"].close()
                note("%s: closed" % name)
                del state[conn]
                continue
            if name == "raw":
                st["job"].write(data)
                continue
            note("rkp: %r" % data)
            st["buf"] += data
            while b"\n" in st["buf"]:
                line, st["buf"] = st["buf"].split(b"\n", 1)
                answer = reply_for(line)
                if answer is not None:
                    try:
                        conn.setblocking(True)
                        conn.sendall(answer)
                        conn.setblocking(False)
                        note("rkp: answered %d bytes" % len(answer))
                    except OSError as e:
                        note("rkp: answer lost: %s" % e)
                        break
    for conn, st in state.items():
        if st["job"]:
            st["job"].close()
        conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
