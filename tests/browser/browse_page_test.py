#!/usr/bin/env python3
"""The results browser page in a real browser: the example runs' files are written, the page is
built with `dataindexbx browse`, and headless Chromium, driven through DevTools, checks that
every present file is drawn as its values put it (each vertex a row's point, every row, or of a
long file the lowest and highest of each pixel column, within the simplification's tolerance of
the line drawn) with its curves named as the descriptor says, that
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
TOLERANCE = 0.01 + 0.005  # px: where a vertex may be off its row's place (2 decimals)
SIMPLIFY = 0.2  # px: how far a row may be from the line drawn (kPlotTolerance)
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


def check_hover_and_legend(browser, i, section, curves, points, vertices):
    """Hovers a drawn vertex of each curve that no other curve comes near; then hides that curve
    by its legend entry (the read-out moves to another curve) and shows it again."""
    for c, (name, xs, ys) in enumerate(curves):
        others = [q for k, pts in enumerate(vertices) if k != c for q in pts]
        mine = vertices[c]
        chosen = None
        for v in sorted(range(len(mine)), key=lambda v: abs(v - len(mine) // 2)):
            p = mine[v]
            if all(math.hypot(p[0] - q[0], p[1] - q[1]) > 8 for q in others) and \
                    all(math.hypot(p[0] - q[0], p[1] - q[1]) > 1e-9 or k == v
                        for k, q in enumerate(mine)):
                chosen = p
                break
        if chosen is None:
            continue
        # The rows the vertex may draw: those whose place it is.
        near = [r for r, p in enumerate(points[c])
                if p and math.hypot(p[0] - chosen[0], p[1] - chosen[1]) <= TOLERANCE * 1.5]
        where = f"{section['fname']}: hovering {name} at {chosen}"
        text = hover(browser, i, *chosen)
        m = re.fullmatch(r"\s*(.*): x = (\S+), y = (\S+)\s*", text or "")
        if check(m, f"{where}: the read-out says {text!r}"):
            check(m.group(1) == name and any(close_enough(m.group(2), xs[r]) and
                                             close_enough(m.group(3), ys[r]) for r in near),
                  f"{where}: the read-out says {text!r}, the file "
                  f"{[(xs[r], ys[r]) for r in near][:3]}")
        if len(curves) > 1:
            hidden, display = click_legend(browser, i, section["svg"]["curves"][c]["index"])
            check(hidden == "1" and display == "none",
                  f"{where}: after a legend click the curve has data-hidden={hidden}, display {display}")
            text = hover(browser, i, *chosen)
            check(not (text or "").startswith(name + ":"),
                  f"{where}: a hidden curve is still read out: {text!r}")
            hidden, display = click_legend(browser, i, section["svg"]["curves"][c]["index"])
            check(hidden != "1" and display != "none",
                  f"{where}: a second legend click leaves data-hidden={hidden}, display {display}")
        return True
    return False


def distance_to_runs(runs, p):
    """The distance from p to the nearest segment (or lone vertex) of the drawn runs."""
    best = math.inf
    for run in runs:
        for a, b in zip(run, run[1:] or run):
            dx, dy = b[0] - a[0], b[1] - a[1]
            length = dx * dx + dy * dy
            t = 0 if length == 0 else max(0, min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length))
            best = min(best, math.hypot(a[0] + t * dx - p[0], a[1] + t * dy - p[1]))
    return best


def check_vertices_are_rows(where, name, expected, runs):
    """Every drawn vertex is the place of one of the file's rows, in row order."""
    places = [p for p in expected if p]
    k = 0
    for v in (v for run in runs for v in run):
        while k < len(places) and math.hypot(places[k][0] - v[0], places[k][1] - v[1]) > \
                TOLERANCE * math.sqrt(2):
            k += 1
        if not check(k < len(places), f"{where}: {name} has a vertex at {v} that is no row's "
                                       "place (or out of row order)"):
            return


def check_thinned(where, name, expected, runs):
    """A long curve drawn per pixel column: the lowest and the highest place of the file's
    points in every pixel column lie within the simplification's tolerance of the line."""
    columns = {}
    for p in expected:
        if p:
            low, high = columns.setdefault(math.floor(p[0]), (p, p))
            columns[math.floor(p[0])] = (p if p[1] < low[1] else low, p if p[1] > high[1] else high)
    bad = [c for c, extremes in columns.items()
           if any(distance_to_runs(runs, p) > SIMPLIFY + TOLERANCE for p in extremes)]
    check(not bad, f"{where}: {name} thinned: the extremes of pixel columns {sorted(bad)[:5]} "
                   f"are off the line drawn")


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
    points, vertices = [], []
    for (name, xs, ys), path in zip(curves, drawn):
        expected = [to_px(x, y) if math.isfinite(x) and math.isfinite(y) else None
                    for x, y in zip(xs, ys)]
        points.append(expected)
        got = path_runs(path["d"] or "")
        vertices.append([v for run in got for v in run])
        check_vertices_are_rows(where, name, expected, got)
        if len(xs) > 2000:
            check_thinned(where, name, expected, got)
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
        if not check(len(got) == len(runs),
                     f"{where}: {name} is drawn as {len(got)} runs, the file gives {len(runs)}"):
            continue
        worst = max((distance_to_runs([g], p) for g, e in zip(got, runs) for p in e), default=0)
        check(worst <= SIMPLIFY + TOLERANCE,
              f"{where}: {name} passes {worst:.3f} px from a row's place")
    return curves, points, vertices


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
