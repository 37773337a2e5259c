#!/usr/bin/python3
"""Measures a link as the measuring programs see it: loss and round trips of UDP packets.

  link-probe.py echo ADDRESS PORT          answers every packet with itself, until killed
  link-probe.py probe HOST PORT COUNT MS   sends COUNT numbered packets MS apart, then prints
                                           "sent N answered M rtt_median_ms X rtt_p99_ms Y"
"""
import socket
import sys
import time


def echo(address, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, int(port)))
    print("listening", flush=True)
    while True:
        data, sender = s.recvfrom(2048)
        s.sendto(data, sender)


def probe(host, port, count, gap_ms):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setblocking(False)
    sent = {}
    rtts = []
    gap = gap_ms / 1000.0
    start = time.monotonic()

    def receive():
        while True:
            try:
                data, _ = s.recvfrom(2048)
            except BlockingIOError:
                return
            n = int(data.split(b" ")[0])
            if n in sent:
                rtts.append((time.monotonic() - sent.pop(n)) * 1000.0)

    for n in range(count):
        due = start + n * gap
        while time.monotonic() < due:
            receive()
            time.sleep(0.001)
        sent[n] = time.monotonic()
        s.sendto(b"%d probe" % n, (host, int(port)))
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        receive()
        time.sleep(0.001)
    rtts.sort()
    if not rtts:
        print(f"sent {count} answered 0")
        return
    median = rtts[len(rtts) // 2]
    p99 = rtts[min(len(rtts) - 1, int(0.99 * len(rtts)))]
    print(f"sent {count} answered {len(rtts)} rtt_median_ms {median:.1f} rtt_p99_ms {p99:.1f}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "echo":
        echo(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 6 and sys.argv[1] == "probe":
        probe(sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]))
    else:
        sys.exit(__doc__)
