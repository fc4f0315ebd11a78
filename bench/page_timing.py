"""Headless Chromium at 1366 x 768 on review pages of whole archives: what a
reader waits for, and what the tab holds.

    page_timing.py [--turns N] LABEL=PAGE ...

Each of N turns (default 3) loads every page once, in turn (the order
reversed every other turn, so that the machine's load falls on all of
them), in a browser of its own started for the turn, one tab, and takes:
the time from navigation to the first rows of the recordings' table
painted, and to every control working (the criteria and filters shown,
and the section's filter where there is one), each found on the animation
frame it happens (a script the browser runs on every new document looks
on every frame); the renderer's resident memory after the load and after
six sorts (by the file, the subject, the date, S/N of ALL both ways and
the bands meeting the criteria); the time of each sort, of a filter (a
file name typed), of a row opened (a click to its figure loaded and
painted), of the section's filter ("only ears that changed" set) and of
an ear's trend opened (a click on the first ear of the section to its
trend painted), each to two animation frames after the click. Prints per page the median over the turns of each, with the
lowest and the highest turn.
"""
import os
import shutil
import statistics
import sys
import tempfile
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

args = sys.argv[1:]
turns = 3
if args[:1] == ['--turns']:
    turns = int(args[1])
    args = args[2:]
pages = [a.split('=', 1) for a in args]

# On every new document: the first frame with a row of the table laid
# out, and the first with every control shown.
WATCH = """
(function () {
  function look() {
    var row = document.querySelector('#t tbody tr');
    if (window.__rows === undefined && row && row.getBoundingClientRect().height > 0)
      window.__rows = performance.now();
    var c = document.getElementById('controls'), s = document.getElementById('ch-controls');
    if (window.__controls === undefined && c && !c.hidden && (!document.getElementById('changes') || (s && !s.hidden)))
      window.__controls = performance.now();
    if (window.__rows === undefined || window.__controls === undefined)
      requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})();
"""

# Runs arguments[0] (a function's body) and answers, in ms, two animation
# frames after it (when what it changed is painted); with arguments[1],
# once the pane's figure has loaded too.
TIMED = """
var done = arguments[arguments.length - 1], body = arguments[0], figure = arguments[1];
var fig = document.getElementById('fig'), t0 = performance.now();
function painted() { requestAnimationFrame(function () { requestAnimationFrame(function () {
  done(performance.now() - t0); }); }); }
if (figure) {
  fig.addEventListener('load', painted, { once: true });
  fig.addEventListener('error', function () { done(-1); }, { once: true });
}
new Function(body)();
// A recording without a figure shows its band table alone.
if (!figure || fig.hidden)
  painted();
"""

SORTS = ['file', 'subject', 'date', 'all-sn', 'all-sn', 'meeting']


def renderer_kib(profile):
    """The resident size of the browser's largest renderer (the tab's)."""
    most = 0
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                cmd = f.read()
            if b'--type=renderer' not in cmd or profile.encode() not in cmd:
                continue
            with open('/proc/%s/status' % pid) as f:
                for line in f:
                    if line.startswith('VmRSS:'):
                        most = max(most, int(line.split()[1]))
        except OSError:
            pass
    return most


def one_load(path):
    profile = tempfile.mkdtemp(prefix='tarvex-chromium-')
    opts = webdriver.ChromeOptions()
    for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--window-size=1366,768',
              '--user-data-dir=' + profile, '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync'):
        opts.add_argument(a)
    driver = webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=opts)
    driver.set_script_timeout(300)
    driver.set_page_load_timeout(600)
    got = {}
    try:
        driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': WATCH})
        driver.get('about:blank')
        driver.get('file://' + urllib.parse.quote(os.path.abspath(path)))
        for _ in range(60000):
            t = driver.execute_script("return window.__controls === undefined ? null : [window.__rows, "
                                      "window.__controls]")
            if t is not None:
                break
            time.sleep(0.01)
        got['rows'], got['controls'] = t[0] / 1000, t[1] / 1000
        time.sleep(1)
        got['mem_load'] = renderer_kib(profile) / 1024
        sorts = []
        for kind in SORTS:
            sorts.append(driver.execute_async_script(
                TIMED, "document.querySelector('#t thead th[data-kind=\"%s\"]').click();" % kind, False) / 1000)
        got['sort'] = statistics.median(sorts)
        got['sort_most'] = max(sorts)
        time.sleep(1)
        got['mem_sorts'] = renderer_kib(profile) / 1024
        got['filter'] = driver.execute_async_script(
            TIMED, "var f = document.getElementById('f-name'); f.value = '/P0012'; "
            "f.dispatchEvent(new Event('input'));", False) / 1000
        driver.execute_async_script(
            TIMED, "var f = document.getElementById('f-name'); f.value = ''; f.dispatchEvent(new Event('input'));",
            False)
        got['row'] = driver.execute_async_script(
            TIMED, "document.querySelectorAll('#t tbody tr')[5].cells[1].click();", True) / 1000
        driver.execute_script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
        if driver.execute_script("return document.getElementById('f-changed') !== null"):
            got['ch_filter'] = driver.execute_async_script(
                TIMED, "var f = document.getElementById('f-changed'); f.checked = true; "
                "f.dispatchEvent(new Event('change'));", False) / 1000
            driver.execute_async_script(
                TIMED, "var f = document.getElementById('f-changed'); f.checked = false; "
                "f.dispatchEvent(new Event('change'));", False)
        # An ear's line: data-s, or data-rows on a page whose lines are all
        # static (the page before the section was drawn by its script).
        line = "document.querySelector('#ch tbody tr[data-s], #ch tbody tr[data-rows]')"
        if driver.execute_script("return %s !== null" % line):
            got['trend'] = driver.execute_async_script(TIMED, "%s.cells[1].click();" % line, False) / 1000
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return got


results = {label: [] for label, _ in pages}
for turn in range(turns):
    for label, path in (pages if turn % 2 == 0 else pages[::-1]):
        results[label].append(one_load(path))

lines = [('rows', 'navigation to the first rows painted', 's'),
         ('controls', 'navigation to every control working', 's'),
         ('mem_load', 'renderer after the load', 'MB'),
         ('mem_sorts', 'renderer after six sorts', 'MB'),
         ('sort', 'a sort (median of six)', 's'),
         ('sort_most', 'the slowest of the six sorts', 's'),
         ('filter', 'a filter (a name typed)', 's'),
         ('row', 'a row opened (its figure shown)', 's'),
         ('ch_filter', '"only ears that changed" set', 's'),
         ('trend', 'an ear\'s trend opened', 's')]
for label, path in pages:
    runs = results[label]
    print('%s: %s, %d bytes, %d turns, headless Chromium at 1366 x 768' % (label, path, os.path.getsize(path),
                                                                          len(runs)))
    for key, what, unit in lines:
        v = [r[key] for r in runs if key in r]
        if v:
            fmt = '  %-40s %8.3f %s (%.3f .. %.3f)' if unit == 's' else '  %-40s %8.0f %s (%.0f .. %.0f)'
            print(fmt % (what, statistics.median(v), unit, min(v), max(v)))
