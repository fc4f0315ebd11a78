"""Headless Chromium on a review page: from the start of loading to the
first paint, to the page parsed with its script done (DOMContentLoaded), and
to the table shown (the first frame after the load, the whole table laid
out); and from a click on a row to that row's figure drawn.

    html_timing.py PAGE [REPEATS]
"""
import os
import shutil
import statistics
import sys
import tempfile
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

page = os.path.abspath(sys.argv[1])
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
profile = tempfile.mkdtemp(prefix='tarvex-chromium-')
opts = webdriver.ChromeOptions()
for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--window-size=1600,1100',
          '--user-data-dir=' + profile):
    opts.add_argument(a)
driver = webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=opts)
driver.set_script_timeout(60)
paint, ready, shown, clicks = [], [], [], []
try:
    for _ in range(repeats):
        driver.get('about:blank')
        driver.get('file://' + urllib.parse.quote(page))
        # The next frame after the load: the table laid out and painted.
        shown.append(driver.execute_async_script(
            "var done = arguments[0];"
            "requestAnimationFrame(function () { requestAnimationFrame(function () {"
            " done(performance.now()); }); });") / 1000)
        # Read after that frame: a page that loads fast may not have painted at the load.
        nav = driver.execute_script(
            "var n = performance.getEntriesByType('navigation')[0];"
            "var p = performance.getEntriesByType('paint');"
            "return [p.length ? p[0].startTime : NaN, n.domContentLoadedEventEnd];")
        paint.append(nav[0] / 1000)
        ready.append(nav[1] / 1000)
        # A row near the top, one in the middle and one near the end.
        for at in (0, 0.5, 1):
            clicks.append(driver.execute_async_script(
                "var at = arguments[0], done = arguments[1];"
                "var rows = document.querySelectorAll('#t tbody tr'), fig = document.getElementById('fig');"
                "var row = rows[Math.max(0, Math.min(rows.length - 1, Math.round(10 + at * (rows.length - 21))))];"
                "var t0 = performance.now();"
                "fig.addEventListener('load', function () { requestAnimationFrame(function () {"
                " done(performance.now() - t0); }); }, { once: true });"
                "row.cells[1].click();", at) / 1000)
finally:
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
print('headless Chromium, %s:' % os.path.basename(page))
for label, v in (('first paint', paint), ('parsed, script done', ready), ('table shown', shown)):
    print('  load to %-20s median %.3f s (min %.3f, max %.3f)' % (label, statistics.median(v), min(v), max(v)))
print('  click to figure shown      median %.3f s (min %.3f, max %.3f)' % (statistics.median(clicks), min(clicks),
                                                                     max(clicks)))
