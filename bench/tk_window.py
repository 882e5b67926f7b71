#!/usr/bin/python3
"""sparkrec's window rebuilt with Tk, as a peer to measure its start-up and memory against.

The same fifteen widgets at the same rectangles with the same texts in a 760 x 560 window:
the four labels and the hint, four entries showing their placeholders, the three buttons, the
status line, a read-only text view holding the example report and the summary line. Tk draws
them with its own defaults (fonts through Xft, its own reliefs), as a Tk program would.

Usage: tk_window.py [REPORT_FILE] [--title TITLE]
REPORT_FILE holds the example recording as `sparkrec --logic mock` prints it; it is made safe
for display the way sparkrec does (sparkline blocks as ".:-=+*#@", other non-ASCII as '?').
Closing the window (WM_DELETE_WINDOW) ends the program with status 0.
"""

import re
import sys
import tkinter as tk

TITLE = "tk_window - tool_panels"
PLACEHOLDER_FG = "#8c8c8c"

# (text, x, y, width); labels are 22 pixels high.
LABELS = [
    ("PID:", 20, 17, 115),
    ("Command:", 20, 57, 115),
    ("Interval (s):", 20, 97, 115),
    ("Samples:", 330, 97, 90),
    ("Record CPU/mem, then plot sparklines.", 365, 17, 375),
]
# (placeholder, x, y, width); entries are 32 pixels high.
ENTRIES = [
    ("process id to record", 145, 12, 200),
    ("command to spawn and track (wins over PID)", 145, 52, 595),
    ("0.5", 145, 92, 160),
    ("20", 425, 92, 160),
]
# (text, x, width); every button spans y 140 to 174.
BUTTONS = [
    ("Record", 20, 150),
    ("Run selftest", 180, 150),
    ("Show example data", 340, 190),
]


def sanitize(text):
    """Terminal sequences removed, sparkline blocks as ASCII, anything else odd as '?'."""
    text = re.sub(r"\x1b\[[^A-Za-z]*(?:[A-Za-z]|$)", "", text)
    out = []
    for ch in text:
        code = ord(ch)
        if 0x2581 <= code <= 0x2588:
            out.append(".:-=+*#@"[code - 0x2581])
        elif ch in "\t\n" or 0x20 <= code <= 0x7E:
            out.append(ch)
        else:
            out.append("?" * len(ch.encode("utf-8")))
    return "".join(out)


def summary_line(report):
    lines = [line for line in report.split("\n") if line]
    return lines[-1][:110] if lines else ""


def add_entry(root, placeholder, x, y, width):
    entry = tk.Entry(root, fg=PLACEHOLDER_FG, bg="white", relief="solid", borderwidth=1)
    entry.insert(0, placeholder)
    entry.showing_placeholder = True

    def on_focus_in(_event):
        if entry.showing_placeholder:
            entry.delete(0, "end")
            entry.config(fg="black")
            entry.showing_placeholder = False

    def on_focus_out(_event):
        if not entry.get():
            entry.insert(0, placeholder)
            entry.config(fg=PLACEHOLDER_FG)
            entry.showing_placeholder = True

    entry.bind("<FocusIn>", on_focus_in)
    entry.bind("<FocusOut>", on_focus_out)
    entry.place(x=x, y=y, width=width, height=32)
    return entry


def main(argv):
    title = TITLE
    report_path = None
    args = list(argv[1:])
    while args:
        arg = args.pop(0)
        if arg == "--title" and args:
            title = args.pop(0)
        else:
            report_path = arg
    raw = "example recording, nothing sampled\n"
    if report_path:
        with open(report_path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
    # sparkrec prints the example recording as it opens its window; so does this one.
    sys.stdout.write(raw)
    report = sanitize(raw)

    root = tk.Tk()
    root.title(title)
    root.geometry("760x560+20+20")
    root.configure(bg="white")

    for text, x, y, width in LABELS:
        tk.Label(root, text=text, bg="white", anchor="w").place(x=x, y=y, width=width, height=22)
    for placeholder, x, y, width in ENTRIES:
        add_entry(root, placeholder, x, y, width)
    for text, x, width in BUTTONS:
        tk.Button(root, text=text).place(x=x, y=140, width=width, height=34)

    tk.Label(root, text="mock data (launch)", bg="white", anchor="w").place(
        x=20, y=186, width=720, height=22)
    view = tk.Text(root, wrap="word", bg="white", relief="solid", borderwidth=1)
    view.insert("1.0", report)
    view.config(state="disabled")
    view.place(x=20, y=212, width=720, height=296)
    tk.Label(root, text=summary_line(report), bg="white", anchor="w").place(
        x=20, y=520, width=720, height=22)

    root.protocol("WM_DELETE_WINDOW", root.destroy)
    root.mainloop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
