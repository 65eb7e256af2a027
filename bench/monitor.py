"""Samples a process's memory and descriptors twice a second.

    monitor.py --pid PID --seconds S --out FILE.csv

Columns: t_s, rss_kb (VmRSS), hwm_kb (VmHWM, the peak so far), anon_kb
(RssAnon: the process's own memory; VmRSS also counts the pages of a
shared-memory object while a read has it mapped), fds (open descriptors),
shm_maps (mappings of /dev/shm objects at that moment).
"""
import argparse
import os
import time


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return -1


def shm_maps(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return sum(1 for line in maps if "/dev/shm/" in line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    start = time.monotonic()
    with open(args.out, "w") as out:
        out.write("t_s,rss_kb,hwm_kb,anon_kb,fds,shm_maps\n")
        while True:
            t = time.monotonic() - start
            try:
                row = (status_kb(args.pid, "VmRSS"), status_kb(args.pid, "VmHWM"),
                       status_kb(args.pid, "RssAnon"),
                       len(os.listdir(f"/proc/{args.pid}/fd")), shm_maps(args.pid))
            except OSError:
                break
            out.write(f"{t:.2f}," + ",".join(str(v) for v in row) + "\n")
            if t >= args.seconds:
                break
            time.sleep(0.5)


if __name__ == "__main__":
    main()
