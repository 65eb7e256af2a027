"""Turns the raw figures in a results folder (scripts/bench writes them to
build-bench/results/) into Markdown tables (printed), summary CSVs
(summary_*.csv) and the plot frame_time.png / frame_time.svg.

    report.py RESULTS_DIR [--require GROUP,...]

With --require, exits with status 1 when a named group (image, cross,
latency, memory, idle, stepping, display, record, web) has no measured
figure in its table.

Every figure is the median over repeated runs, followed by its spread
[min-max]. A ratio is taken within each run (or repetition) between figures
measured in that same run, and its median and spread are given.
"""
import csv
import json
import os
import statistics
import subprocess
import sys

SIZES = ["640x480", "1280x720", "1920x1080", "3840x2160"]
# The sender rate of the paced cross-process runs (scripts/bench).
PACED_FPS = "100"


def frame_bytes(size):
    w, h = (int(v) for v in size.split("x"))
    return w * h * 3


def spread(values, fmt="{:.1f}"):
    if not values:
        return "n/a"
    med = statistics.median(values)
    if len(values) == 1:
        return fmt.format(med)
    return f"{fmt.format(med)} [{fmt.format(min(values))}–{fmt.format(max(values))}]"


def median(values):
    return statistics.median(values) if values else float("nan")


def table(title, header, rows, note=None):
    print(f"\n### {title}\n")
    if note:
        print(note + "\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for row in rows:
        print("| " + " | ".join(str(c) for c in row) + " |")


def write_csv(path, header, rows):
    with open(path, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(header)
        writer.writerows(rows)


# ---- in-process image path -------------------------------------------------

def load_image_read(results):
    """{(name, size): {repetition: microseconds}}"""
    path = os.path.join(results, "image_read.json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name, size = b["run_name"].split("/")[:2]
        factor = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        runs.setdefault((name, size), {})[b.get("repetition_index", 0)] = b["real_time"] * factor
    return runs


def ratios(runs, name, base, size):
    a, b = runs.get((name, size), {}), runs.get((base, size), {})
    return [a[i] / b[i] for i in a if i in b and b[i] > 0]


def report_image(results, runs):
    header = ["frame", "MB", "memcpy µs", "shared read µs", "shared / memcpy",
              "inline read µs", "inline / memcpy"]
    rows, csv_rows = [], []
    for size in SIZES:
        t = {n: list(runs.get((n, size), {}).values()) for n in ("memcpy", "read_shared", "read_inline")}
        rs, ri = ratios(runs, "read_shared", "memcpy", size), ratios(runs, "read_inline", "memcpy", size)
        rows.append([size, f"{frame_bytes(size) / 1e6:.2f}", spread(t["memcpy"]), spread(t["read_shared"]),
                     spread(rs, "{:.2f}"), spread(t["read_inline"]), spread(ri, "{:.2f}")])
        csv_rows.append([size, frame_bytes(size), median(t["memcpy"]), median(t["read_shared"]), median(rs),
                         median(t["read_inline"]), median(ri)])
    table("Image path in one process: USM::InPort::read(cv::Mat&) against one memcpy", header, rows,
          "Median over repetitions [min–max]; ratios per repetition (repetitions interleaved at random). "
          "Goal: shared read of 1920x1080 ≤ 1.3 × memcpy.")
    write_csv(os.path.join(results, "summary_image_read.csv"),
              ["size", "bytes", "memcpy_us", "read_shared_us", "shared_ratio", "read_inline_us", "inline_ratio"],
              csv_rows)

    parts = [("read_shared", "USM::InPort::read, shared frame"),
             ("port_read_shared", "middleware read() of the shared message"),
             ("kept_lookup", "read with the kept mapping, all but the copy (open, fstat, check, index walk)"),
             ("refused_fifo", "a refused image: the segment's name is a FIFO"),
             ("copy_shared", "copyImage, shared: a fresh mapping per frame (open, map, find, copy, unmap)"),
             ("open_find_close", "Boost's segment open, find, close (no copy)"),
             ("copy_populated", "experiment: open, find, MADV_POPULATE_READ, copy, close"),
             ("read_inline", "USM::InPort::read, inline frame"),
             ("port_read_inline", "middleware read() of the inline message"),
             ("cdr_unmarshal_copy", "before: copy into a stream, then decode"),
             ("cdr_unmarshal_in_place", "decode from a stream over the octets (read(); put's check before)"),
             ("datum_check", "put's check now: decode into the probe, bulk data not copied"),
             ("datum_copy", "one copy of the octets (what put stored before, for every sender)"),
             ("write_shared", "OutPort::write, shared message (into the connected InPort)"),
             ("write_inline", "OutPort::write, inline frame (into the connected InPort)"),
             ("to_any", "copy of the value into the Any for dataport.data_value"),
             ("cdr_marshal", "marshal as the OutPort does: size counted first, octets left in the stream"),
             ("cdr_marshal_copy", "before: a stream that grows as it goes, octets copied out"),
             ("pattern_render", "imgsend's test pattern drawn afresh (before)"),
             ("pattern_redraw", "imgsend's pattern now: counter and bar redrawn")]
    header = ["part"] + [f"{s} µs" for s in SIZES] + ["1920x1080 / memcpy"]
    rows, csv_rows = [], []
    for name, what in parts:
        if not any((name, s) in runs for s in SIZES):
            continue
        cells = [spread(list(runs.get((name, s), {}).values()), "{:.1f}") for s in SIZES]
        r = ratios(runs, name, "memcpy", "1920x1080")
        rows.append([f"`{name}` — {what}"] + cells + [spread(r, "{:.2f}")])
        csv_rows.append([name] + [median(list(runs.get((name, s), {}).values())) for s in SIZES] + [median(r)])
    table("Where the time of the image path goes (in one process)", header, rows)
    write_csv(os.path.join(results, "summary_image_parts.csv"), ["part"] + SIZES + ["ratio_1080p_memcpy"],
              csv_rows)


def indexed_runs(results, index_name):
    """The runs an index file lists, as (row, path of the run's figures), for
    the runs whose file is there; None without the index."""
    index = os.path.join(results, index_name)
    if not os.path.exists(index):
        return None
    with open(index) as f:
        rows = list(csv.DictReader(f))
    paths = [os.path.join(results, r["file"]) for r in rows]
    return [(r, p) for r, p in zip(rows, paths) if os.path.exists(p)]


def grouped_rows(runs, key):
    """The figure rows of every run, grouped by key(index row, figure row)."""
    groups = {}
    for r, path in runs:
        with open(path) as f:
            for row in csv.DictReader(f):
                groups.setdefault(key(r, row), []).append(row)
    return groups


# ---- cross-process ---------------------------------------------------------

def read_samples(path):
    with open(path) as f:
        rows = [r for r in csv.DictReader(f)]
    return [(int(r["received_us"]), int(r["latency_us"])) for r in rows]


def steady(samples, skip_us=1_000_000):
    if not samples:
        return []
    start = samples[0][0] + skip_us
    return [s for s in samples if s[0] >= start]


def run_figures(samples):
    s = steady(samples)
    if len(s) < 2:
        return None
    span = (s[-1][0] - s[0][0]) / 1e6
    lat = sorted(x[1] / 1000.0 for x in s)
    return {"fps": (len(s) - 1) / span if span > 0 else 0.0,
            "p50": lat[len(lat) // 2], "p95": lat[min(len(lat) - 1, int(len(lat) * 0.95))],
            "p99": lat[min(len(lat) - 1, int(len(lat) * 0.99))]}


def tcp_stream_rates(results):
    """Frames per second of the plain TCP stream runs, per frame size."""
    runs = indexed_runs(results, "tcp_runs.csv") or []
    rates = {}
    for r, path in runs:
        with open(path) as f:
            for row in csv.DictReader(f):
                rates.setdefault(r["size"], []).append(float(row["frames_per_s"]))
    return rates


def report_cross(results):
    runs = indexed_runs(results, "cross_runs.csv")
    if runs is None:
        return None
    figures, rate = {}, None
    for r, path in runs:
        rate = r["viewer_rate"]
        fig = run_figures(read_samples(path))
        if fig:
            figures.setdefault((r["size"], r["transport"], r["fps_setting"]), []).append(fig)
    tcp = tcp_stream_rates(results)
    header = ["frame", "transport", "frames/s (sender unpaced)", "plain TCP stream frames/s",
              "latency p50 ms (unpaced)", "latency p95 ms (unpaced)", "latency p50 ms (100 frames/s)",
              "latency p95 ms (100 frames/s)"]
    rows, csv_rows = [], []
    for size in SIZES:
        for transport in ("inline", "shared"):
            full = figures.get((size, transport, "0"), [])
            paced = figures.get((size, transport, PACED_FPS), [])
            if not full and not paced:
                continue  # a run limited to other sizes
            limit = spread(tcp.get(size, [])) if transport == "inline" else ""
            rows.append([size, transport, spread([f["fps"] for f in full]), limit,
                         spread([f["p50"] for f in full], "{:.2f}"), spread([f["p95"] for f in full], "{:.2f}"),
                         spread([f["p50"] for f in paced], "{:.2f}"), spread([f["p95"] for f in paced], "{:.2f}")])
            csv_rows.append([size, transport, median([f["fps"] for f in full]),
                             median(tcp.get(size, [])) if transport == "inline" else float("nan"),
                             median([f["p50"] for f in full]), median([f["p95"] for f in full]),
                             median([f["p50"] for f in paced]), median([f["p95"] for f in paced])])
    table("imgsend → viewer across processes (display off)", header, rows,
          f"Viewer: bench_viewer (frame_view's read path, no window), context rate {rate} Hz; imgsend sends a "
          f"picture file (no per-frame rendering), context rate {rate} Hz, one image per execution (unpaced) "
          "or " + PACED_FPS + " per second. Latency: sender's time stamp to pixels in the matrix. Median over runs "
          "[min–max]; the first second of each run is discarded. Plain TCP stream: bench_tcp_stream, one process "
          "writing frames of the row's size back to back into a loopback TCP connection, the other reading each "
          "whole into one buffer: the machine's limit for inline frames. Goals at 1920x1080: inline ≥ 200, "
          "shared ≥ 600 frames/s.")
    write_csv(os.path.join(results, "summary_cross.csv"),
              ["size", "transport", "fps", "tcp_stream_fps", "latency_p50_ms", "latency_p95_ms", "paced_p50_ms", "paced_p95_ms"],
              csv_rows)
    return {(s, t): median([f["fps"] for f in figures.get((s, t, "0"), [])]) for s in SIZES
            for t in ("inline", "shared")}


# ---- latency: an unpaced sender into a slower viewer -----------------------

def report_latency(results):
    runs = indexed_runs(results, "latency_runs.csv")
    if runs is None:
        return False
    figures, rate = {}, None
    for r, path in runs:
        rate = float(r["viewer_rate"])
        fig = run_figures(read_samples(path))
        if fig:
            key = (r["transport"], r["size"], int(r["sender_rate"]), r["read"])
            figures.setdefault(key, []).append(fig)
    period_ms = 1000.0 / rate if rate else float("nan")
    header = ["frame", "transport", "sender Hz", "read", "images shown/s", "latency p50 ms",
              "latency p95 ms", "latency p99 ms", "p95 in periods"]
    rows, csv_rows = [], []
    order = lambda kv: (frame_bytes(kv[0][1]), kv[0][2], kv[0][3] != "next")
    for (transport, size, sender, read), figs in sorted(figures.items(), key=order):
        p95 = [f["p95"] for f in figs]
        rows.append([size, transport, sender, read, spread([f["fps"] for f in figs]),
                     spread([f["p50"] for f in figs], "{:.2f}"), spread(p95, "{:.2f}"),
                     spread([f["p99"] for f in figs], "{:.2f}"),
                     spread([v / period_ms for v in p95], "{:.2f}")])
        csv_rows.append([size, transport, sender, read, median([f["fps"] for f in figs]),
                         median([f["p50"] for f in figs]), median(p95),
                         median([f["p99"] for f in figs]), median(p95) / period_ms])
    table("Latency of an unpaced sender into a slower viewer", header, rows,
          f"Viewer: bench_viewer, context rate {rate:g} Hz (period {period_ms:g} ms), reading the next "
          "image at each execution (frame_view's default, read: next) or the newest (read: newest). "
          "imgsend sends a picture file at every execution of its context: at 110 Hz the viewer's buffer "
          "(8 entries, the oldest overwritten) fills and stays full, at 10000 Hz it holds only the "
          "sender's last 8 images. Latency: sender's time stamp to pixels in the matrix. Median over runs "
          "[min–max]; the first second of each run is discarded. Goal: with read newest, latency ≤ 1.5 "
          "periods.")
    write_csv(os.path.join(results, "summary_latency.csv"),
              ["size", "transport", "sender_hz", "read", "shown_per_s", "latency_p50_ms",
               "latency_p95_ms", "latency_p99_ms", "p95_periods"], csv_rows)
    return bool(figures)


# ---- memory ----------------------------------------------------------------

# The memory runs' variants beside the transports themselves.
MEMORY_VARIANTS = {"inline-stalled": "inline, reader stalled"}


def report_memory(results):
    runs = indexed_runs(results, "memory_runs.csv")
    if runs is None:
        return False
    groups = {}
    for r, path in runs:
        samples, left = [], 0
        with open(path) as f:
            for line in f:
                if line.startswith("# shm_objects_left,"):
                    left = int(line.split(",")[1])
                elif line[0].isdigit():
                    t, rss, hwm, anon, fds, maps = line.strip().split(",")
                    samples.append((float(t), int(rss), int(hwm), int(anon), int(fds), int(maps)))
        if not samples:
            continue
        # The process's own memory (RssAnon) as the median of a 10 s window
        # just after the first 5 s and of the last 10 s: single samples swing
        # with the image buffers in flight.
        end_t = samples[-1][0]
        first = [s[3] for s in samples if 5.0 <= s[0] < 15.0] or [samples[0][3]]
        last = [s[3] for s in samples if s[0] >= end_t - 10.0]
        after5 = [s for s in samples if s[0] >= 5.0] or samples
        base, end = statistics.median(first), statistics.median(last)
        groups.setdefault((r["host"], r["transport"]), []).append({
            "peak": max(s[2] for s in samples) / 1024.0,
            "rss5": base / 1024.0, "rss_end": end / 1024.0,
            "growth": 100.0 * (end - base) / base,
            "growth_frames": (end - base) * 1024.0 / frame_bytes(r["size"]),
            "fd_delta": after5[-1][4] - after5[0][4], "maps": max(s[5] for s in after5), "left": left,
            "seconds": end_t})
    header = ["viewer", "transport", "peak RSS MiB", "own memory 5–15 s MiB", "own memory last 10 s MiB",
              "growth after 5 s %", "growth after 5 s, frames",
              "fds end − 5 s", "max /dev/shm mappings seen", "segments left"]
    rows, csv_rows = [], []
    for (host, transport), g in sorted(groups.items()):
        rows.append([host, MEMORY_VARIANTS.get(transport, transport), spread([x["peak"] for x in g]),
                     spread([x["rss5"] for x in g]), spread([x["rss_end"] for x in g]),
                     spread([x["growth"] for x in g], "{:.2f}"), spread([x["growth_frames"] for x in g], "{:.2f}"),
                     spread([x["fd_delta"] for x in g], "{:.0f}"), max(x["maps"] for x in g),
                     sum(x["left"] for x in g)])
        csv_rows.append([host, transport, median([x["peak"] for x in g]), median([x["rss5"] for x in g]),
                         median([x["rss_end"] for x in g]), median([x["growth"] for x in g]),
                         median([x["fd_delta"] for x in g]), max(x["maps"] for x in g),
                         sum(x["left"] for x in g)])
    seconds = max(x["seconds"] for g in groups.values() for x in g) if groups else 0
    table("Viewer memory, 1920x1080 at the highest rate", header, rows,
          f"{seconds:.0f} s per run, sampled twice a second; peak RSS is VmHWM; own memory is RssAnon (VmRSS "
          "also counts a shared object's pages while a read has it mapped), the median of the samples in the "
          "window; median over runs [min–max]. Reader stalled: bench_viewer's execution sleeps 1 s once, a "
          "third into the run, as under a load spike; the port's buffer (8 entries) fills meanwhile and is "
          "drained after. Goal: growth ≤ 1 % after the first 5 s (after a stall: at most one frame), no "
          "descriptor or shared-memory object left behind. A mapping is seen only when a sample falls inside "
          "a read.")
    write_csv(os.path.join(results, "summary_memory.csv"),
              ["host", "transport", "peak_rss_mib", "rss5_mib", "rss_end_mib", "growth_pct", "fd_delta",
               "max_shm_maps", "segments_left"], csv_rows)
    return bool(groups)


# ---- idle load -------------------------------------------------------------

IDLE_PROCESSES = ["viewer", "naming", "sender", "display"]
IDLE_GOALS = {"viewer": "≤ 10 % (frame_viewComp)", "naming": "≤ 1 %, no requests", "sender": "", "display": ""}


def report_idle(results):
    runs = indexed_runs(results, "idle_runs.csv")
    if runs is None:
        return False
    groups = grouped_rows(runs, lambda r, row: (row["name"], r["host"]))
    hosts = sorted({host for _, host in groups})
    header = ["process"] + [f"{h}: % of a core" for h in hosts] + \
             [f"{h}: read+write calls/s" for h in hosts] + ["goal"]
    rows, csv_rows = [], []
    for name in IDLE_PROCESSES:
        if not any((name, h) in groups for h in hosts):
            continue
        load = {h: [100.0 * float(x["cpu_per_wall"]) for x in groups.get((name, h), [])] for h in hosts}
        calls = {h: [(int(x["read_calls"]) + int(x["write_calls"])) / float(x["wall_s"])
                     for x in groups.get((name, h), [])] for h in hosts}
        rows.append([name] + [spread(load[h]) for h in hosts] + [spread(calls[h]) for h in hosts] +
                    [IDLE_GOALS[name]])
        for h in hosts:
            csv_rows.append([name, h, median(load[h]), median(calls[h])])
    seconds = max(float(x["wall_s"]) for g in groups.values() for x in g) if groups else 0
    table("Idle load of the plain demo: imgsend 640x480 at 30 frames/s, periodic contexts", header, rows,
          f"Processor time per wall-clock second from /proc over {seconds:.0f} s, after 3 s of start; "
          "median over runs [min–max]. The viewer is frame_viewComp showing the window on an Xvfb "
          "(\"display\" is that X server), or bench_viewer, which reads the same way and shows nothing: "
          "the difference between the two viewer figures is what showing the images costs. Read+write calls "
          "are system calls from /proc/PID/io; the naming service makes them only to serve requests.")
    write_csv(os.path.join(results, "summary_idle.csv"),
              ["process", "host", "cpu_percent", "read_write_calls_per_s"], csv_rows)
    return bool(rows)


# ---- stepping --------------------------------------------------------------

def report_stepping(results):
    runs = indexed_runs(results, "stepping_runs.csv")
    if runs is None:
        return False
    groups = {}
    for r, path in runs:
        windows, sleep, calls = [], None, 0.0
        with open(path) as f:
            for line in f:
                parts = line.strip().split(",")
                if parts[0] == "poll_sleep_us":
                    sleep = float(parts[1])
                elif parts[0] == "status_pair_us":
                    calls = float(parts[1])
                elif parts[0] == "window":
                    windows.append(float(parts[2]))
        # Runs from before the step end could be chosen polled for it.
        mode = r.get("step_end") or "poll"
        g = groups.setdefault((r["placement"], int(r["participants"])), {}).setdefault(
            mode, {"runs": [], "sleep": [], "ratio": [], "calls": []})
        if windows:
            run_rate = statistics.median(windows)
            g["runs"].append(run_rate)
            if sleep:
                g["ratio"].append(run_rate / (1e6 / sleep))
        if sleep:
            g["sleep"].append(sleep)
        if calls:
            g["calls"].append(calls)
    empty = {"runs": [], "sleep": [], "ratio": [], "calls": []}
    header = ["placement", "members", "processes", "steps/s (poll)", "steps/s (wake)", "wake ÷ poll",
              "1 ms poll sleep µs", "bound of the poll steps/s", "poll ÷ bound",
              "status-check calls per member µs"]
    rows, csv_rows = [], []
    for (placement, n), modes in sorted(groups.items(), key=lambda kv: (kv[0][0] != "in-process", kv[0][1])):
        poll, wake = modes.get("poll", empty), modes.get("wake", empty)
        sleeps = poll["sleep"] + wake["sleep"]
        bound = [1e6 / s for s in sleeps]
        processes = 1 if placement == "in-process" else n + 1
        no_steps = "no steps: the owner alone is no master"
        speedup = (median(wake["runs"]) / median(poll["runs"])
                   if poll["runs"] and wake["runs"] else None)
        rows.append([placement, f"owner + {n}", processes,
                     spread(poll["runs"]) if poll["runs"] else no_steps,
                     spread(wake["runs"]) if wake["runs"] else no_steps,
                     f"{speedup:.1f}" if speedup else "n/a",
                     spread(sleeps), spread(bound, "{:.0f}"),
                     spread(poll["ratio"], "{:.2f}") if poll["ratio"] else "n/a",
                     spread(poll["calls"] + wake["calls"]) if poll["calls"] or wake["calls"] else "n/a"])
        csv_rows.append([placement, n, processes, median(poll["runs"]), median(wake["runs"]),
                         median(sleeps), median(bound), median(poll["ratio"]),
                         median(poll["calls"] + wake["calls"])])
    table("Stepping: steps per second of a master", header, rows,
          "Members execute nothing; the master's context runs at the highest rate (period 1 µs). "
          "poll: the master looks every 1 ms whether the step has ended (the default); wake: "
          "`exec_cxt.stepwise.step_end: wake`, the member that finishes last wakes it. The bound of the "
          "poll is one look per step: 1 / (the measured 1 ms sleep). Median over runs of each run's "
          "median window [min–max]. Goals: poll ≥ 800 steps/s with owner + 3 participants in 4 processes, "
          "≥ 650 with owner + 7 in 8 processes; wake ≥ 5000 with owner + 1 and ≥ 3000 with owner + 7 in one "
          "process, ≥ 2000 with owner + 3 in 4 processes. Last column: get_owned_contexts, then "
          "get_component_state on the context it returned, on the last member after a 1 ms pause, as a "
          "status check meets them after a step. The master keeps each member's context reference and "
          "makes only the second call, from each member's worker as soon as it has finished its part of a "
          "step, all members at once.")
    write_csv(os.path.join(results, "summary_stepping.csv"),
              ["placement", "participants", "processes", "steps_per_s_poll", "steps_per_s_wake",
               "poll_sleep_us", "bound", "poll_ratio", "status_calls_us"],
              csv_rows)
    return any(mode["runs"] for modes in groups.values() for mode in modes.values())


# ---- plot ------------------------------------------------------------------

def plot(results, runs, cross):
    if not runs and not cross:
        return
    lines = []
    for size in SIZES:
        mb = frame_bytes(size) / 1e6
        cells = [median(list(runs.get((n, size), {}).values())) / 1000.0 if runs else float("nan")
                 for n in ("memcpy", "read_shared", "read_inline")]
        for t in ("inline", "shared"):
            fps = cross.get((size, t), float("nan")) if cross else float("nan")
            cells.append(1000.0 / fps if fps and fps == fps and fps > 0 else float("nan"))
        lines.append(f"{mb:.3f} " + " ".join("NaN" if c != c else f"{c:.4f}" for c in cells))
    data = os.path.join(results, "frame_time.dat")
    with open(data, "w") as f:
        f.write("# MB memcpy_ms read_shared_ms read_inline_ms cross_inline_ms cross_shared_ms\n")
        f.write("\n".join(lines) + "\n")
    body = f"""
set title 'Frame time against frame size (BGR 8-bit)'
set xlabel 'frame size [MB]'
set ylabel 'time per frame [ms]'
set logscale xy
set grid
set key top left
plot '{data}' using 1:2 with linespoints title 'memcpy (the limit)', \\
     '' using 1:3 with linespoints title 'InPort::read, shared (in process)', \\
     '' using 1:4 with linespoints title 'InPort::read, inline (in process)', \\
     '' using 1:5 with linespoints title 'imgsend -> viewer, inline (1 / frames per s)', \\
     '' using 1:6 with linespoints title 'imgsend -> viewer, shared (1 / frames per s)'
"""
    # PNG to look at, SVG (text) for bench/RESULTS.md.
    for terminal, name in (("pngcairo size 900,600", "frame_time.png"),
                           ("svg size 900,600", "frame_time.svg")):
        path = os.path.join(results, name)
        script = f"set terminal {terminal}\nset output '{path}'\n" + body
        try:
            subprocess.run(["gnuplot"], input=script, text=True, check=True, capture_output=True)
            print(f"Plot: {path}", file=sys.stderr)
        except (OSError, subprocess.CalledProcessError) as e:
            print(f"Plot not drawn: {e}", file=sys.stderr)

# ---- a stopped display ----------------------------------------------------

DISPLAY_PHASES = ["display answering", "display stopped", "display answering again"]


def report_display(results):
    runs = indexed_runs(results, "display_runs.csv")
    if runs is None:
        return False
    groups = grouped_rows(runs, lambda r, row: (r["size"], row["phase"]))
    sizes = sorted({size for size, _ in groups}, key=frame_bytes)
    rows, csv_rows = [], []
    for size in sizes:
        for phase in DISPLAY_PHASES:
            figures = groups.get((size, phase), [])
            rate = [float(x["per_second"]) for x in figures]
            longest = [float(x["longest_ms"]) for x in figures]
            rows.append([size, phase, spread(rate), spread(longest, "{:.2f}")])
            csv_rows.append([size, phase, median(rate), median(longest)])
    table("Executions with a stopped display", ["image", "phase", "executions/s", "longest execution [ms]"],
          rows,
          "bench_display_stall: a loop at 1000 executions/s hands one BGR image per execution to the "
          "display thread (HighGuiThread::show, as frame_view does), on an Xvfb of its own that is stopped "
          "with SIGSTOP for the middle phase; median over runs [min–max]. The longest execution of the "
          "first phase is the first image, whose window is opened while the execution waits.")
    write_csv(os.path.join(results, "summary_display.csv"),
              ["size", "phase", "executions_per_s", "longest_ms"], csv_rows)
    return any(figures for figures in groups.values())


# ---- recording and replaying ----------------------------------------------

def report_record(results):
    runs = indexed_runs(results, "record_runs.csv")
    if runs is None:
        return False
    rows, csv_rows, play_rows = [], [], []
    measured = False
    for compression in ["zstd", "none"]:
        chosen = [(r, p) for r, p in runs if r["compression"] == compression]
        if not chosen:
            continue
        size = chosen[0][0]["size"]
        rate, dropped, recorder, sender, written, ratio = [], [], [], [], [], []
        deviation50, deviation99, played = [], [], []
        for r, path in chosen:
            seconds = float(r["seconds"])
            recorded = int(r["recorded"])
            with open(path) as f:
                cpu = {row["name"]: float(row["cpu_per_wall"]) for row in csv.DictReader(f)}
            rate.append(recorded / seconds)
            dropped.append(float(r["dropped"]))
            recorder.append(100 * cpu.get("recorder", float("nan")))
            sender.append(100 * cpu.get("sender", float("nan")))
            written.append(int(r["bytes"]) / seconds / 1e6)
            if recorded:
                ratio.append(int(r["bytes"]) / (recorded * frame_bytes(size)))
            played_path = os.path.join(results, r["played_file"])
            if os.path.exists(played_path):
                with open(played_path) as f:
                    latency = [int(row["latency_us"]) / 1000.0 for row in csv.DictReader(f)]
                if latency:
                    centre = statistics.median(latency)
                    off = sorted(abs(v - centre) for v in latency)
                    deviation50.append(off[len(off) // 2])
                    deviation99.append(off[min(len(off) - 1, int(len(off) * 0.99))])
                    played.append(len(latency) / max(recorded, 1))
            measured = measured or recorded > 0
        rows.append([compression, size, spread(rate), spread(dropped, "{:.0f}"), spread(recorder),
                     spread(sender), spread(written), spread(ratio, "{:.3f}")])
        play_rows.append([compression, size, spread(played, "{:.3f}"), spread(deviation50, "{:.2f}"),
                          spread(deviation99, "{:.2f}")])
        csv_rows.append([compression, size, median(rate), median(dropped), median(recorder), median(sender),
                         median(written), median(ratio), median(deviation50), median(deviation99)])
    table("Recording imgsend at 100 frames/s with rtctl record",
          ["chunks", "image", "recorded data/s", "dropped", "recorder CPU %", "sender CPU %",
           "written MB/s", "file ÷ raw pixels"], rows,
          "imgsend inline at 100 frames/s, recorded for the run's seconds; CPU % is processor time per "
          "wall-clock second (100 % = one core) over the recording; median over runs [min–max].")
    table("Replaying it with rtctl play --rate 1", ["chunks", "image", "data played ÷ recorded",
          "timing deviation p50 [ms]", "p99 [ms]"], play_rows,
          "bench_viewer receives the replay; a datum's deviation is how far its latency (arrival minus "
          "the recorded time stamp) lies from the run's median latency: the replay's timing error plus "
          "the recording's own arrival jitter.")
    write_csv(os.path.join(results, "summary_record.csv"),
              ["compression", "size", "recorded_per_s", "dropped", "recorder_cpu_pct", "sender_cpu_pct",
               "written_mb_per_s", "file_to_raw", "deviation_p50_ms", "deviation_p99_ms"], csv_rows)
    return measured


def report_web(results):
    path = os.path.join(results, "web_runs.csv")
    if not os.path.exists(path):
        return False
    with open(path) as f:
        runs = list(csv.DictReader(f))
    by_clients = {}
    for run in runs:
        by_clients.setdefault(int(run["clients"]), []).append(run)
    rows, csv_rows = [], []
    one = median([float(x["cpu_percent"]) for x in by_clients.get(1, [])]) if 1 in by_clients else None
    for clients in sorted(by_clients):
        figures = by_clients[clients]
        cpu = [float(x["cpu_percent"]) for x in figures]
        ratio = f"{median(cpu) / one:.2f}" if one else "-"
        rows.append([str(clients), spread(cpu), ratio,
                     spread([float(x["frames_per_s"]) for x in figures]),
                     spread([float(x["latency_median_ms"]) for x in figures]),
                     spread([float(x["latency_p95_ms"]) for x in figures])])
        csv_rows.append([clients, median(cpu), median([float(x["frames_per_s"]) for x in figures]),
                         median([float(x["latency_median_ms"]) for x in figures])])
    table("rtweb streaming imgsend's 1920x1080 at 30 frames/s",
          ["clients", "rtweb: % of a core", "CPU against 1 client (goal for 4: ≤ 1.3)",
           "frames/s per client", "latency median [ms]", "latency p95 [ms]"], rows,
          "bench_rtweb_stream: K clients read the MJPEG stream of one port (quality 80, full size); "
          "rtweb's processor time from /proc over the run after 1 s of start; latency from the "
          "sender's time stamp to the part's arrival over loopback. Median over runs [min–max].")
    write_csv(os.path.join(results, "summary_web.csv"),
              ["clients", "cpu_percent", "frames_per_s", "latency_median_ms"], csv_rows)
    return bool(rows)


def main():
    results = sys.argv[1]
    required = sys.argv[3].split(",") if len(sys.argv) > 3 and sys.argv[2] == "--require" else []
    runs = load_image_read(results)
    if runs:
        report_image(results, runs)
    cross = report_cross(results)
    measured = {"image": bool(runs), "cross": bool(cross) and any(v == v for v in cross.values()),
                "latency": report_latency(results), "memory": report_memory(results), "idle": report_idle(results),
                "stepping": report_stepping(results), "display": report_display(results),
                "record": report_record(results), "web": report_web(results)}
    plot(results, runs or {}, cross)
    missing = [group for group in required if not measured.get(group)]
    if missing:
        print("report: no figure measured for " + ", ".join(missing), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
