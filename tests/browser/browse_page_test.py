#!/usr/bin/env python3
"""The results browser page in a real browser: the example runs' files are written, the page is
built with `dataindexbx browse`, and headless Chromium, driven through DevTools, checks that
every present file is drawn point for point with its curves named as the descriptor says, that
a missing file and one that cannot be read show their notes, that hovering reads out the nearest point, that a legend click
hides and shows a curve, that the page loads nothing and logs no error, and that a screenshot
has ink inside every plot area.

  browse_page_test.py --cli DATAINDEXBX --examples DIBX_EXAMPLE_RESULTS --source DIR --work DIR

Exits 0 when every check holds, 1 with the failures listed, 77 (skipped) with the reason when
there is no browser or the host has no browse command."""
import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import devtools  # noqa: E402
import png_pixels  # noqa: E402

SKIP = 77
TOLERANCE = 0.01 + 0.005  # px: the page's tolerance plus rounding to 2 decimals
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        print("$ " + " ".join(command) + "\n" + done.stdout + done.stderr)
        sys.exit(1)
    return done.stdout


# --- what the files hold, read independently of the page --------------------------------------

def descriptor_fields(text):
    """fname, roles, wnames and skip flag of a descriptor line."""
    def field(key):
        m = re.search(r"(?:^| )" + key + r"=(\[[^\]]*\]|\S*)", text)
        return m.group(1) if m else ""
    return {"fname": field("fname"),
            "cols": field("cols").strip("[]").split(","),
            "wnames": re.findall(r"'([^']*)'", field("wnames")),
            "skip": field("header").startswith("[skip")}


def read_columns(path, skip_header):
    """The file's rows of numbers (a header, when the descriptor says so, skipped)."""
    rows = []
    for line in open(path):
        words = line.replace(",", " ").split()
        if not words:
            continue
        try:
            rows.append([float(w) for w in words])
        except ValueError:
            if rows or not skip_header:
                raise
    return rows


def expected_curves(fields, rows):
    """(name, xs, ys) per ordinate column; one name for several columns numbers them."""
    has_x = fields["cols"][0] == "X"
    xs = [r[0] if has_x else i + 1 for i, r in enumerate(rows)]
    count = len(rows[0]) - (1 if has_x else 0)
    names = fields["wnames"]
    curves = []
    for c in range(count):
        if len(names) == 1 and count > 1:
            name = f"{names[0]} {c + 1}"
        elif c < len(names):
            name = names[c]
        else:
            name = f"column {c + 1 + (1 if has_x else 0)}"
        curves.append((name, xs, [r[c + (1 if has_x else 0)] for r in rows]))
    return curves


def mapping(svg):
    """The contract's map from data to plot coordinates, or None for a value off the map."""
    area = svg["area"]
    xlog, ylog = svg["xlog"] == "1", svg["ylog"] == "1"
    u = (lambda v: math.log10(v) if v > 0 else math.nan) if xlog else float
    v = (lambda w: math.log10(w) if w > 0 else math.nan) if ylog else float
    x0, x1 = u(float(svg["xmin"])), u(float(svg["xmax"]))
    y0, y1 = v(float(svg["ymin"])), v(float(svg["ymax"]))

    def to_px(x, y):
        px = area["x"] + (u(x) - x0) / (x1 - x0) * area["width"]
        py = area["y"] + area["height"] - (v(y) - y0) / (y1 - y0) * area["height"]
        return (px, py) if math.isfinite(px) and math.isfinite(py) else None
    return to_px


def path_runs(d):
    """The vertex runs of a path's data: each "M" starts a new run."""
    runs = []
    for command, numbers in re.findall(r"([ML])([^ML]*)", d):
        values = [float(t) for t in numbers.replace(",", " ").split()]
        points = list(zip(values[0::2], values[1::2]))
        if command == "M" or not runs:
            runs.append(points)
        else:
            runs[-1].extend(points)
    return runs


# --- the page as the browser shows it ----------------------------------------------------------

READ_PAGE = r"""(() => {
  const num = (e, a) => parseFloat(e.getAttribute(a));
  return [...document.querySelectorAll('section.entry')].map(s => {
    const svg = s.querySelector('svg.plot');
    const area = svg && svg.querySelector('rect.plot-area');
    const rows = [...s.querySelectorAll('table.rows tr')]
      .map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim()))
      .filter(r => r.length);
    return {
      code: s.dataset.code, fname: s.dataset.fname, status: s.dataset.status,
      descriptor: s.querySelector('p.descriptor')?.textContent ?? null,
      note: s.querySelector('p.note')?.textContent ?? null,
      readout: !!s.querySelector('div.readout'),
      rows,
      svg: svg && {
        xmin: svg.dataset.xmin, xmax: svg.dataset.xmax, ymin: svg.dataset.ymin,
        ymax: svg.dataset.ymax, xlog: svg.dataset.xlog, ylog: svg.dataset.ylog,
        area: area && {x: num(area, 'x'), y: num(area, 'y'), width: num(area, 'width'),
                       height: num(area, 'height')},
        curves: [...svg.querySelectorAll('path.curve')].map(p => ({
          index: p.dataset.index, name: p.dataset.name, d: p.getAttribute('d')})),
        legend: [...svg.querySelectorAll('g.legend-entry')].map(g => ({
          index: g.dataset.index, text: g.textContent}))
      }
    };
  });
})()"""

# The client (viewport) position of a point of a section's plot, for the mouse.
TO_CLIENT = r"""((i, px, py) => {
  const svg = document.querySelectorAll('section.entry')[i].querySelector('svg.plot');
  const p = svg.createSVGPoint(); p.x = px; p.y = py;
  const q = p.matrixTransform(svg.getScreenCTM());
  return [q.x, q.y];
})"""


def scroll_to(browser, i):
    browser.evaluate(f"document.querySelectorAll('section.entry')[{i}]"
                     ".querySelector('svg.plot').scrollIntoView({block: 'center'})")


def hover(browser, i, px, py):
    scroll_to(browser, i)
    x, y = browser.evaluate(f"{TO_CLIENT}({i}, {px}, {py})")
    browser.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
    return browser.evaluate(
        f"document.querySelectorAll('section.entry')[{i}].querySelector('div.readout').textContent")


def click_legend(browser, i, index):
    """Clicks the label of a legend entry; the curve's data-hidden and computed display."""
    scroll_to(browser, i)
    x, y = browser.evaluate(f"""(() => {{
      const g = document.querySelectorAll('section.entry')[{i}]
        .querySelector('g.legend-entry[data-index="{index}"]');
      const r = (g.querySelector('text') || g).getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2]; }})()""")
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)
    return browser.evaluate(f"""(() => {{
      const p = document.querySelectorAll('section.entry')[{i}]
        .querySelector('path.curve[data-index="{index}"]');
      return [p.getAttribute('data-hidden'), getComputedStyle(p).display]; }})()""")


def close_enough(text, value):
    """A shown number (at least 6 significant digits) against the file's value."""
    try:
        shown = float(text)
    except ValueError:
        return False
    return abs(shown - value) <= 5e-6 * abs(value) + 1e-300


def check_hover_and_legend(browser, i, section, curves, points):
    """Hovers a vertex of each curve that no other curve comes near; then hides that curve by
    its legend entry (the read-out moves to another curve) and shows it again."""
    for c, (name, xs, ys) in enumerate(curves):
        others = [p for k, pts in enumerate(points) if k != c for p in pts if p]
        chosen = None
        for r in sorted(range(len(xs)), key=lambda r: abs(r - len(xs) // 2)):
            p = points[c][r]
            if p and all(math.hypot(p[0] - q[0], p[1] - q[1]) > 8 for q in others) and \
                    all(math.hypot(p[0] - q[0], p[1] - q[1]) > 1e-9 or k == r
                        for k, q in enumerate(points[c]) if q):
                chosen = r
                break
        if chosen is None:
            continue
        where = f"{section['fname']}: hovering {name} row {chosen + 1}"
        text = hover(browser, i, *points[c][chosen])
        m = re.fullmatch(r"\s*(.*): x = (\S+), y = (\S+)\s*", text or "")
        if check(m, f"{where}: the read-out says {text!r}"):
            # A thinned curve keeps some rows of each pixel column: any row near the place does.
            near = [chosen] if len(xs) <= 2000 else [
                r for r, p in enumerate(points[c]) if p and abs(p[0] - points[c][chosen][0]) <= 1.5]
            check(m.group(1) == name and any(close_enough(m.group(2), xs[r]) and
                                             close_enough(m.group(3), ys[r]) for r in near),
                  f"{where}: the read-out says {text!r}, the file {xs[chosen]}, {ys[chosen]}")
        if len(curves) > 1:
            hidden, display = click_legend(browser, i, section["svg"]["curves"][c]["index"])
            check(hidden == "1" and display == "none",
                  f"{where}: after a legend click the curve has data-hidden={hidden}, display {display}")
            text = hover(browser, i, *points[c][chosen])
            check(not (text or "").startswith(name + ":"),
                  f"{where}: a hidden curve is still read out: {text!r}")
            hidden, display = click_legend(browser, i, section["svg"]["curves"][c]["index"])
            check(hidden != "1" and display != "none",
                  f"{where}: a second legend click leaves data-hidden={hidden}, display {display}")
        return True
    return False


def check_thinned(where, name, expected, runs):
    """A long curve drawn per pixel column: in every column the drawn vertices reach the
    lowest and the highest place of the file's points there and stay between them."""
    columns = {}
    for p in expected:
        if p:
            columns.setdefault(math.floor(p[0]), []).append(p[1])
    drawn = {}
    for px, py in (p for run in runs for p in run):
        drawn.setdefault(math.floor(px + TOLERANCE), []).append(py)
    bad = [c for c, ys in columns.items()
           if not drawn.get(c) or abs(min(drawn[c]) - min(ys)) > TOLERANCE or
           abs(max(drawn[c]) - max(ys)) > TOLERANCE]
    check(not bad and set(drawn) <= set(columns),
          f"{where}: {name} thinned: pixel columns {sorted(bad)[:5]} do not span the file's "
          f"values, or vertices lie in columns without points")


def check_section(section, work):
    """The drawn points of a present file against its values; the vertices per curve."""
    where = section["fname"]
    fields = descriptor_fields(section["descriptor"] or "")
    check(fields["fname"] == section["fname"], f"{where}: the descriptor names {fields['fname']}")
    rows = read_columns(os.path.join(work, section["fname"]) if not os.path.isabs(section["fname"])
                        else section["fname"], fields["skip"])
    curves = expected_curves(fields, rows)
    svg = section["svg"]
    if not check(svg and svg["area"], f"{where}: no svg.plot with a rect.plot-area"):
        return None
    check(section["readout"], f"{where}: no div.readout")
    drawn = svg["curves"]
    check([c["name"] for c in drawn] == [c[0] for c in curves],
          f"{where}: curves named {[c['name'] for c in drawn]}, the descriptor gives "
          f"{[c[0] for c in curves]}")
    check(len(svg["legend"]) == len(curves) and all(e["text"].strip() for e in svg["legend"]),
          f"{where}: {len(svg['legend'])} legend entries for {len(curves)} curves")
    if check(section["rows"], f"{where}: table.rows shows no row"):
        # The cells of the first row, after a row number when the page shows one.
        cells = section["rows"][0][-len(rows[0]):]
        check(len(section["rows"][0]) - len(rows[0]) in (0, 1) and
              all(close_enough(t, v) for t, v in zip(cells, rows[0])),
              f"{where}: the table's first row {section['rows'][0]} is not the file's {rows[0]}")
    to_px = mapping(svg)
    points = []
    for (name, xs, ys), path in zip(curves, drawn):
        expected = [to_px(x, y) if math.isfinite(x) and math.isfinite(y) else None
                    for x, y in zip(xs, ys)]
        points.append(expected)
        if len(xs) > 2000:
            check_thinned(where, name, expected, path_runs(path["d"] or ""))
            continue
        runs, run = [], []
        for p in expected:
            if p is None:
                if run:
                    runs.append(run)
                run = []
            else:
                run.append(p)
        if run:
            runs.append(run)
        got = path_runs(path["d"] or "")
        if not check([len(r) for r in got] == [len(r) for r in runs],
                     f"{where}: {name} is drawn as runs of {[len(r) for r in got]} vertices, the "
                     f"file gives {[len(r) for r in runs]}"):
            continue
        worst = max((math.hypot(a[0] - b[0], a[1] - b[1]) for g, e in zip(got, runs)
                     for a, b in zip(g, e)), default=0)
        check(worst <= TOLERANCE * math.sqrt(2),
              f"{where}: {name} has a vertex {worst:.3f} px from its value's place")
    return curves, points


def ink_in_plots(browser, sections, shot_path):
    """Screenshots of every plot area (and one of the whole page): pixels unlike the area's
    most common colour, a few pixels in from its edge."""
    height = browser.evaluate("document.documentElement.scrollHeight")
    browser.call("Emulation.setDeviceMetricsOverride", width=1200, height=min(height, 16000),
                 deviceScaleFactor=1, mobile=False)
    browser.evaluate("window.scrollTo(0, 0)")
    import base64
    whole = browser.call("Page.captureScreenshot", format="png")
    with open(shot_path, "wb") as f:
        f.write(base64.b64decode(whole["data"]))
    for i, section in enumerate(sections):
        if section["status"] != "ok" or not section["svg"] or not section["svg"]["area"]:
            continue
        box = browser.evaluate(f"""(() => {{
          const r = document.querySelectorAll('section.entry')[{i}]
            .querySelector('rect.plot-area').getBoundingClientRect();
          return {{x: r.x + scrollX, y: r.y + scrollY, width: r.width, height: r.height}}; }})()""")
        inset = 3
        clip = {"x": box["x"] + inset, "y": box["y"] + inset, "width": box["width"] - 2 * inset,
                "height": box["height"] - 2 * inset, "scale": 1}
        shot = browser.call("Page.captureScreenshot", format="png", clip=clip,
                            captureBeyondViewport=True)
        width, height, bpp, rows = png_pixels.decode(base64.b64decode(shot["data"]))
        counts = {}
        for row in rows:
            for x in range(width):
                key = bytes(row[x * bpp:x * bpp + 3])
                counts[key] = counts.get(key, 0) + 1
        background = max(counts, key=counts.get)
        ink = sum(n for colour, n in counts.items()
                  if sum(abs(a - b) for a, b in zip(colour, background)) > 60)
        check(ink >= 20, f"{section['fname']}: {ink} pixels of ink inside the plot area")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cli", "--examples", "--source", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for name in ("cli", "examples", "source"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    chromium = os.environ.get("DIBX_CHROMIUM") or shutil.which("chromium")
    if not chromium:
        skip("chromium is not installed (make test installs the Debian package chromium when "
             "run as root; DIBX_CHROMIUM may name another build)")
    if subprocess.run([args.cli, "browse", "--help"], capture_output=True).returncode != 0:
        skip("this dataindexbx has no browse command")

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)
    design = os.path.join(args.source, "examples", "crystal1d.ind")
    run(args.cli, "index", design, "--prefix", "crystal1d")
    run(args.cli, "index", os.path.join(args.source, "examples", "serate.ind"), "--prefix", "serate")
    run(args.cli, "index", os.path.join(args.source, "examples", "qscout.ind"), "--prefix",
        "qscout", "--family", "qscout")
    run(args.examples, "--design", design, "crystal1d", "serate", "qscout")
    missing = "serate_serate_power_2.dat"
    os.remove(missing)
    broken = "serate_serate_power_1.dat"  # a row of another width
    with open(broken, "a") as f:
        f.write("1 2 3\n")
    run(args.cli, "browse", "crystal1d", "serate", "qscout", "--design", design, "-o", "page")

    try:
        browser = devtools.Browser(chromium)
    except (devtools.BrowserError, OSError) as e:
        skip(f"the browser could not be started: {e}")
    try:
        browser.call("Page.navigate", url="file://" + os.path.join(work, "page", "index.html"))
        browser.wait_for("Page.loadEventFired")
        sections = browser.evaluate(READ_PAGE)
        check(len(sections) == 9, f"{len(sections)} sections, the three indexes list 9 files")
        external = browser.evaluate("""[...document.querySelectorAll('[src],[href]')]
            .map(e => e.getAttribute('src') || e.getAttribute('href'))
            .filter(u => !u.startsWith('#') && !u.startsWith('data:'))""")
        check(not external, f"the page refers to other resources: {external}")
        hovered = 0
        for i, section in enumerate(sections):
            if section["fname"] in (missing, broken):
                status = "missing" if section["fname"] == missing else "error"
                check(section["status"] == status and section["fname"] in (section["note"] or ""),
                      f"{section['fname']}: status {section['status']}, note {section['note']!r}")
                continue
            if not check(section["status"] == "ok",
                         f"{section['fname']}: status {section['status']} ({section['note']})"):
                continue
            result = check_section(section, work)
            if result and check_hover_and_legend(browser, i, section, *result):
                hovered += 1
        check(hovered >= 5, f"only {hovered} plots had a point to hover")
        ink_in_plots(browser, sections, os.path.join(work, "page.png"))
        for event in browser.events:
            method, params = event["method"], event.get("params", {})
            if method == "Network.requestWillBeSent":
                url = params["request"]["url"]
                check(url.startswith("file://") or url.startswith("data:"),
                      f"the page requested {url}")
            elif method == "Runtime.exceptionThrown":
                check(False, "script error: " + json.dumps(params["exceptionDetails"])[:500])
            elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
                check(False, "console error: " + json.dumps(params["args"])[:500])
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                check(False, "logged error: " + params["entry"]["text"])
    finally:
        browser.close()
    for failure in failures:
        print("FAIL: " + failure)
    print(f"{len(failures)} failures; screenshot {os.path.join(work, 'page.png')}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
