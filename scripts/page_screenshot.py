#!/usr/bin/env python3
"""Screenshot of one section of the results page, for the README.

    page_screenshot.py PAGE.html OUT.png FNAME_SUFFIX

Opens PAGE.html in headless Chromium (the DevTools client of the browser tests) and saves the
section whose file name ends with FNAME_SUFFIX (its descriptor, plot and first rows) as a PNG.
Exits 77 with the reason when there is no browser.
"""
import base64
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "browser"))
import devtools  # noqa: E402


def main():
    page, out, suffix = sys.argv[1:4]
    chromium = os.environ.get("DIBX_CHROMIUM") or shutil.which("chromium")
    if not chromium:
        print("no chromium: the page screenshot is not redrawn")
        return 77
    browser = devtools.Browser(chromium, width=900, height=900)
    try:
        browser.call("Page.navigate", url="file://" + os.path.abspath(page))
        browser.wait_for("Page.loadEventFired")
        box = browser.evaluate(f"""(() => {{
          const s = [...document.querySelectorAll('section.entry')]
            .find(e => e.dataset.fname.endsWith({suffix!r}));
          const r = s.getBoundingClientRect();
          return {{x: r.x + scrollX, y: r.y + scrollY, width: r.width, height: r.height}}; }})()""")
        shot = browser.call("Page.captureScreenshot", format="png", captureBeyondViewport=True,
                            clip={**box, "scale": 1})
        with open(out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        browser.close()
    print("wrote " + out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
