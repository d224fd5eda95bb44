#!/usr/bin/env python3
"""The Python child of examples/python_child against the real native module,
loaded by the reference host: the module launches the child (a launcher
named DuzedEreze.exe beside a copy of the module), the child connects to the
module's socket in a runtime folder of this test's own, and the host's
conversation and the child's record show what passed.

  python_child_test.py --host REFERENCE_HOST --module vivudo_raz.so
                       --child python_child.py [unittest arguments]
"""

import argparse
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PATHS = None  # the command line's --host, --module, --child
WAIT_S = 60.0


class Sandbox:
    """A private folder: runtime/ (the socket's folder, 0700) and plugin/
    (a copy of the module and the launcher), the host process, the child's
    record. Everything it made goes in close()."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="vpy_")  # short: the socket path has a limit
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        plugin = os.path.join(self.folder, "plugin")
        os.mkdir(plugin)
        self.module = os.path.join(plugin, os.path.basename(PATHS.module))
        shutil.copyfile(PATHS.module, self.module)
        self.record = os.path.join(self.folder, "child.record")
        launcher = os.path.join(plugin, "DuzedEreze.exe")
        with open(launcher, "w", encoding="utf-8") as out:
            out.write('#!/bin/sh\nexec "%s" "%s" --record "%s" "$@"\n'
                      % (sys.executable, PATHS.child, self.record))
        os.chmod(launcher, stat.S_IRWXU)

        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.host = subprocess.Popen(
            [PATHS.host, "--plugin", self.module], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, text=True, bufsize=1)
        self.output = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.marks = 0

    def _read(self):
        for line in self.host.stdout:
            with self.lock:
                self.output.append(line.rstrip("\n"))

    def lines(self):
        with self.lock:
            return list(self.output)

    def command(self, line):
        """Runs one host script command and waits until the host has done it."""
        self.marks += 1
        mark = "done %d" % self.marks
        self.host.stdin.write(line + "\necho " + mark + "\n")
        self.host.stdin.flush()
        deadline = time.monotonic() + WAIT_S
        while mark not in self.lines():
            if self.host.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("host did not finish %r:\n%s" % (line, "\n".join(self.lines())))
            time.sleep(0.01)

    def tick_until(self, done, what):
        """Ticks the plugin (100 ms of the host's clock at a time) until
        done() holds."""
        deadline = time.monotonic() + WAIT_S
        while not done():
            if time.monotonic() > deadline:
                raise AssertionError("never: %s\nhost:\n%s\nchild:\n%s" % (
                    what, "\n".join(self.lines()), "\n".join(map(json.dumps, self.records()))))
            self.command("run 100 10")

    def records(self):
        records = []
        try:
            with open(self.record, encoding="utf-8") as lines:
                for line in lines:
                    try:
                        records.append(json.loads(line))
                    except ValueError:
                        break  # a line being written
        except FileNotFoundError:
            pass
        return records

    def events(self, event):
        return [r for r in self.records() if r["event"] == event]

    def child_exit(self):
        """The child's exit record, waiting for it (the host is not ticking)."""
        deadline = time.monotonic() + WAIT_S
        while not self.events("exit"):
            if time.monotonic() > deadline:
                raise AssertionError("the child never exited:\n%s" % self.records())
            time.sleep(0.02)
        return self.events("exit")[-1]

    def host_saw(self, text):
        return any(text in line for line in self.lines())

    def finish(self):
        """Ends the script (the host goes) and returns the host's exit code."""
        self.host.stdin.close()
        try:
            return self.host.wait(WAIT_S)
        finally:
            self.reader.join(WAIT_S)

    def close(self):
        if self.host.poll() is None:
            if not self.host.stdin.closed:
                self.host.stdin.close()  # end of script: the host goes
            try:
                self.host.wait(WAIT_S)
            except subprocess.TimeoutExpired:
                self.host.kill()
                self.host.wait()
        # Children this test started that are still there (a failed test):
        # no exit record, and the pid still runs this test's child.
        for start in self.events("start"):
            pid = start["pid"]
            if any(e.get("pid") == pid for e in self.events("exit")):
                continue
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                    if self.record.encode() not in cmdline.read():
                        continue
                os.kill(pid, signal.SIGKILL)
            except (FileNotFoundError, ProcessLookupError):
                pass
        shutil.rmtree(self.folder, ignore_errors=True)


class PythonChild(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()
        self.addCleanup(self.box.close)

    def handshake(self):
        box = self.box
        box.command('init2 account=10001 login_type=2 login="player one" zone=7 '
                    'zone_name=seven game_path=/games/g need_update=0')
        self.assertTrue(box.host_saw("Init2") and box.host_saw("-> true"), box.lines())
        box.tick_until(lambda: box.host_saw('on_child_command(cmd="python_child_hello"'),
                       "the child's hello reaches the host")

    def test_HandshakeAnswerForwardEchoAndExitNotice(self):
        box = self.box
        self.handshake()

        start = box.events("start")[0]
        self.assertEqual(start["identity"], {
            "account_id": "10001", "login_type": 2, "login_id": "player one",
            "host_folder": os.path.dirname(os.path.abspath(PATHS.host)), "area_code": "",
            "zone_id": 7})

        received = box.events("recv")
        sent = box.events("sent")
        self.assertEqual(sent[0]["cmd"], "sys_standby")
        key = received[0]
        self.assertEqual((key["cmd"], key["need_reply"]), ("sys_key_info_set", 1))
        key_data = json.loads(key["body"])["data"]
        self.assertEqual((key_data["viriz_id"], key_data["account_id"], key_data["zone_id"]),
                         ("10001", "player one", 7))
        reply = sent[1]
        self.assertEqual((reply["cmd"], reply["stamp"], json.loads(reply["body"])),
                         ("sys_pa_reply_from", key["stamp"],
                          {"data": {"cmd_nane": "sys_key_info_set"}}))
        self.assertIn('body={"data":{"account_id":"player one","language":"python",'
                      '"viriz_id":"10001","zone_id":7}}', "\n".join(box.lines()))

        # The queue was held for the answer; then it drained.
        box.tick_until(lambda: len(box.events("recv")) >= 3, "the start-up messages arrive")
        self.assertEqual([r["cmd"] for r in box.events("recv")][:3],
                         ["sys_key_info_set", "sys_game_need_update",
                          "sys_notify_zadi_environment"])

        box.command("send python_ping ping-42 55")
        box.tick_until(lambda: box.host_saw('on_child_command(cmd="python_child_echo"'),
                       "the child answers the host's command")
        ping = [r for r in box.events("recv") if r["cmd"] == "python_ping"]
        self.assertEqual([(r["user_data"], r["body"]) for r in ping], [(55, "ping-42")])
        echo = [line for line in box.lines() if "python_child_echo" in line][0]
        self.assertIn('"cmd":"python_ping"', echo)
        self.assertIn("user=55", echo)

        box.command("release")
        self.assertEqual(box.child_exit()["code"], 0)
        last = box.events("recv")[-1]
        self.assertEqual((last["cmd"], last["body"]),
                         ("sys_zadi_exits", '{"data":{"exit_code":0}}'))
        self.assertFalse(box.host_saw("on_error"), box.lines())
        self.assertEqual(len(box.events("start")), 1)
        self.assertEqual(box.finish(), 0, box.lines())

    def test_ShutdownAgentEndsItAsAPlannedExit(self):
        box = self.box
        self.handshake()
        box.command("send shutdown_agent -")
        box.tick_until(lambda: box.events("exit"), "the child ends on shutdown_agent")
        self.assertEqual(box.child_exit()["code"], 0)
        # Past the watchdog's 1000 ms process check: a planned exit is
        # neither reported nor restarted.
        box.command("run 2500 20")
        self.assertFalse(box.host_saw("on_error"), box.lines())
        self.assertEqual(len(box.events("start")), 1)
        box.command("release")
        self.assertEqual(box.finish(), 0, box.lines())


def main():
    global PATHS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--child", required=True)
    PATHS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
