"""Measures the processor time and the socket traffic of processes over a
window of wall-clock time, from /proc.

    cpu.py --seconds S --out FILE.csv NAME=PID [NAME=PID ...]

One row per process: name, pid, wall_s (the window), cpu_s (user + system
time spent in the window, all threads), cpu_per_wall (cores in use on
average), read_calls and write_calls (read and write system calls in the
window, from /proc/PID/io; a server that serves no request makes none).
"""
import argparse
import os
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        # The command name may hold blanks; the fields after it are fixed.
        fields = stat.read().rsplit(")", 1)[1].split()
    utime, stime = int(fields[11]), int(fields[12])
    return (utime + stime) / TICKS


def io_calls(pid):
    calls = {}
    with open(f"/proc/{pid}/io") as io:
        for line in io:
            key, value = line.split(":")
            calls[key] = int(value)
    return calls["syscr"], calls["syscw"]


def sample(pid):
    return time.monotonic(), cpu_seconds(pid), *io_calls(pid)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("processes", nargs="+", metavar="NAME=PID")
    args = parser.parse_args()
    processes = [(name, int(pid)) for name, pid in (p.split("=", 1) for p in args.processes)]
    start = {pid: sample(pid) for _, pid in processes}
    time.sleep(args.seconds)
    end = {pid: sample(pid) for _, pid in processes}
    with open(args.out, "w") as out:
        out.write("name,pid,wall_s,cpu_s,cpu_per_wall,read_calls,write_calls\n")
        for name, pid in processes:
            (t0, c0, r0, w0), (t1, c1, r1, w1) = start[pid], end[pid]
            wall, cpu = t1 - t0, c1 - c0
            out.write(f"{name},{pid},{wall:.3f},{cpu:.3f},{cpu / wall:.4f},{r1 - r0},{w1 - w0}\n")


if __name__ == "__main__":
    main()
