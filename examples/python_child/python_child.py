#!/usr/bin/env python3
"""A child agent for the vivudo_raz plugin in Python (standard library only),
written from docs/protocol.md. It talks to the native plugin (vivudo_raz.so):
an AF_UNIX SOCK_SEQPACKET socket in the runtime folder.

What it does:
  - reads the identity the plugin puts on its command line (-w -s -u -p -a -z);
  - connects (retrying), announces itself with "sys_standby";
  - answers every message that needs an answer with "sys_pa_reply_from";
  - once its key information has come, forwards one command of its own to
    the host ("python_child_hello", with who it is);
  - answers each host command (any name not starting with "sys_") by sending
    "python_child_echo" back to the host, with the same user value;
  - ends with exit code 0 on "sys_zadi_exits" or "shutdown_agent", with 1
    when the plugin closes the connection without a word.

The plugin starts "DuzedEreze.exe" beside itself: install this file as that
name (it is executable and has a #! line), or put a small launcher there:
    #!/bin/sh
    exec python3 /path/to/python_child.py "$@"

--record FILE (before the plugin's arguments, from a launcher) appends one
JSON object per line for every message sent and received, for tests.
"""

import argparse
import json
import os
import socket
import struct
import sys
import time

PIPE_NAME = "echo_base_pipe399E84BA3A4A84A97AF8BDB177FC0C42"
HEAD = struct.Struct("<6I8xI8x64s")  # reserved0 .. stamp, user_data, cmd
HEAD_SIZE = 108
MAX_PACKAGE = 131072
CONNECT_RETRY_S = 0.1
CONNECT_TIMEOUT_S = 30.0

assert HEAD.size == HEAD_SIZE


def socket_path():
    """$XDG_RUNTIME_DIR/<name>, else /tmp/vivudo-<uid>/<name>."""
    folder = os.environ.get("XDG_RUNTIME_DIR", "")
    if not folder.startswith("/"):
        folder = "/tmp/vivudo-%d" % os.getuid()
    return os.path.join(folder, PIPE_NAME)


def now_ms():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


class Message:
    def __init__(self, cmd, body=b"", need_reply=0, stamp=None, user_data=0):
        self.cmd = cmd
        self.body = body
        self.need_reply = need_reply
        self.stamp = now_ms() if stamp is None else stamp
        self.user_data = user_data

    def encode(self):
        name = self.cmd.encode("ascii")
        if len(name) > 63:
            raise ValueError("command name longer than 63 characters: " + self.cmd)
        head = HEAD.pack(0, 0, HEAD_SIZE, len(self.body), self.need_reply, self.stamp,
                         self.user_data, name)
        return head + self.body

    @staticmethod
    def decode(package):
        if len(package) < HEAD_SIZE:
            raise ValueError("package of %d bytes: shorter than the header" % len(package))
        _, _, _, body_len, need_reply, stamp, user_data, cmd = HEAD.unpack_from(package)
        body = package[HEAD_SIZE:HEAD_SIZE + body_len]
        return Message(cmd.split(b"\0", 1)[0].decode("ascii", "replace"), body, need_reply,
                       stamp, user_data)


def json_body(data):
    return json.dumps({"data": data}, separators=(",", ":"), sort_keys=True).encode("utf-8")


def parameters(message):
    """The members of the body's "data" object ({} when there are none)."""
    try:
        data = json.loads(message.body.decode("utf-8")).get("data")
    except (ValueError, AttributeError):
        return {}
    return data if isinstance(data, dict) else {}


class Channel:
    """One connection to the plugin. Every package is two messages: the
    4-byte little-endian length, then the package."""

    def __init__(self, path):
        deadline = time.monotonic() + CONNECT_TIMEOUT_S
        while True:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
            try:
                sock.connect(path)
                break
            except OSError:
                # Not listening yet, or between two clients: try again.
                sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(CONNECT_RETRY_S)
        self.sock = sock

    def send(self, message):
        package = message.encode()
        self.sock.sendall(struct.pack("<I", len(package)))
        self.sock.sendall(package)

    def receive(self):
        """The next message, or None when the plugin closed the connection."""
        length = self.sock.recv(4)
        if len(length) == 0:
            return None
        if len(length) != 4:
            raise ValueError("length message of %d bytes" % len(length))
        (size,) = struct.unpack("<I", length)
        if not 0 < size <= MAX_PACKAGE:
            raise ValueError("package length %d out of range" % size)
        package = self.sock.recv(size)
        if len(package) == 0:
            return None
        return Message.decode(package)

    def close(self):
        self.sock.close()


class Recorder:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8") if path else None

    def record(self, event, **fields):
        if self.file is None:
            return
        fields["event"] = event
        self.file.write(json.dumps(fields) + "\n")
        self.file.flush()

    def message(self, event, message):
        self.record(event, cmd=message.cmd, need_reply=message.need_reply,
                    stamp=message.stamp, user_data=message.user_data,
                    body=message.body.decode("utf-8", "replace"))


class Child:
    def __init__(self, recorder):
        self.recorder = recorder
        self.channel = None

    def send(self, message):
        self.channel.send(message)
        self.recorder.message("sent", message)

    def run(self):
        self.channel = Channel(socket_path())
        self.recorder.record("connected")
        self.send(Message("sys_standby", json_body({})))
        while True:
            message = self.channel.receive()
            if message is None:
                self.recorder.record("broken")
                return 1
            self.recorder.message("recv", message)
            if message.cmd in ("sys_zadi_exits", "shutdown_agent"):
                return 0
            if message.need_reply == 1:
                # The answer names the request and repeats its stamp.
                self.send(Message("sys_pa_reply_from", json_body({"cmd_nane": message.cmd}),
                                  stamp=message.stamp))
            if message.cmd == "sys_key_info_set":
                key = parameters(message)
                self.send(Message("python_child_hello", json_body({
                    "language": "python",
                    "viriz_id": key.get("viriz_id"),
                    "account_id": key.get("account_id"),
                    "zone_id": key.get("zone_id"),
                })))
            elif not message.cmd.startswith("sys_"):
                # A host command: tell the host it arrived.
                self.send(Message("python_child_echo", json_body({
                    "cmd": message.cmd,
                    "body": message.body.decode("utf-8", "replace"),
                }), user_data=message.user_data))


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="vivudo_raz child agent in Python")
    parser.add_argument("--record", help="append a JSON line per message to this file")
    parser.add_argument("-w", dest="account_id", required=True)
    parser.add_argument("-s", dest="login_type", type=int, required=True)
    parser.add_argument("-u", dest="login_id", required=True)
    parser.add_argument("-p", dest="host_folder", required=True)
    parser.add_argument("-a", dest="area_code", default="")
    parser.add_argument("-z", dest="zone_id", type=int, required=True)
    return parser.parse_args(argv)


def main(argv):
    arguments = parse_arguments(argv)
    recorder = Recorder(arguments.record)
    identity = {k: v for k, v in vars(arguments).items() if k != "record"}
    recorder.record("start", pid=os.getpid(), identity=identity)
    code = Child(recorder).run()
    recorder.record("exit", pid=os.getpid(), code=code)
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
