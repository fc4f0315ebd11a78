"""Headless Chromium on a review page against the same browser's parse
floor for it.

    html_timing.py PAGE [REPEATS]

The floor is a page holding the same page's whole text inside a <template>
(parsed, but never laid out, styled or run) and one screen of its rows
(the first 40) as a plain table: what the browser needs at least to read
the page's bytes and show a screen of rows. Each of REPEATS turns (default
7) loads the page and the floor, one after the other, and takes for each
the time from navigation to loaded and painted: two animation frames after
the load event, marked by a script the browser itself runs on every new
document. The page's turns also give the first paint, and the time from a
click on a row to its figure drawn (a row near the top, one in the middle,
one near the end). Prints the medians, the ratio of the medians, and the
spread of the ratio over the turns; and, steadier on a shared machine, the
processor time all of the browser's processes took for the page and for
the floor.
"""
import os
import re
import shutil
import statistics
import sys
import tempfile
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

page = os.path.abspath(sys.argv[1])
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 7

with open(page, 'rb') as f:
    text = f.read()
n_rows = len(re.findall(rb'\n<tr ', text))


def plain_rows(text, n):
    """The first n rows of the table as plain rows: their cells' text."""
    out = []
    for line in re.findall(rb'\n(<tr .*?)(?=\n)', text)[:n]:
        line = re.sub(rb'<(t[dh])\b[^>]*>', rb'</td><td>', line)
        line = re.sub(rb'</?(tr|a|span)\b[^>]*>', b'', line)
        out.append(b'<tr>' + line[len(b'</td>'):] + b'</td></tr>\n')
    return b''.join(out)


inner = text[text.index(b'<html'):]
inner = inner[inner.index(b'>') + 1:inner.rindex(b'</html>')]
floor = (b'<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>floor</title></head><body>'
         b'<template>' + inner + b'</template>\n<table>\n' + plain_rows(text, 40) + b'</table>\n</body></html>\n')
floor_path = os.path.join(os.path.dirname(page), '.floor-' + os.path.basename(page))
with open(floor_path, 'wb') as f:
    f.write(floor)

profile = tempfile.mkdtemp(prefix='tarvex-chromium-')
opts = webdriver.ChromeOptions()
for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--window-size=1366,768',
          '--user-data-dir=' + profile):
    opts.add_argument(a)
driver = webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=opts)
driver.set_script_timeout(120)
driver.set_page_load_timeout(300)
# Two frames after the load: the page laid out and painted.
driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': (
    "addEventListener('load', function () { requestAnimationFrame(function () {"
    " requestAnimationFrame(function () { window.__painted = performance.now(); }); }); });")})


def browser_cpu():
    """The processor time, s, that every process of the browser has taken:
    steadier than the wall time on a machine that other work shares."""
    children = {}
    for pid in os.listdir('/proc'):
        if pid.isdigit():
            try:
                with open('/proc/%s/stat' % pid) as f:
                    fields = f.read().rsplit(')', 1)[1].split()
                children.setdefault(int(fields[1]), []).append((int(pid), int(fields[11]) + int(fields[12])))
            except OSError:
                pass
    total, todo = 0, [driver.service.process.pid]
    while todo:
        for pid, ticks in children.get(todo.pop(), []):
            total += ticks
            todo.append(pid)
    return total / os.sysconf('SC_CLK_TCK')


def painted(path):
    """Seconds from navigation to loaded and painted, and the browser's
    processor time for it."""
    driver.get('about:blank')
    cpu = browser_cpu()
    driver.get('file://' + urllib.parse.quote(path))
    for _ in range(6000):
        t = driver.execute_script("return window.__painted === undefined ? null : window.__painted")
        if t is not None:
            return t / 1000, browser_cpu() - cpu
        time.sleep(0.01)
    raise RuntimeError('%s never painted' % path)


loaded, floors, paints, clicks, cpu, floor_cpu = [], [], [], [], [], []
try:
    for turn in range(repeats):
        # Alternate which comes first, so that the machine's load falls on both.
        for which in ((page, floor_path) if turn % 2 == 0 else (floor_path, page)):
            t, c = painted(which)
            if which == floor_path:
                floors.append(t)
                floor_cpu.append(c)
                continue
            loaded.append(t)
            cpu.append(c)
            paints.append(driver.execute_script(
                "var p = performance.getEntriesByName('first-paint');"
                "return p.length ? p[0].startTime : null;") / 1000)
            for at in (0, 0.5, 1):
                clicks.append(driver.execute_async_script(
                    "var at = arguments[0], done = arguments[1];"
                    "var rows = document.querySelectorAll('#t tbody tr'), fig = document.getElementById('fig');"
                    "var row = rows[Math.max(0, Math.min(rows.length - 1, Math.round(10 + at * (rows.length - 21))))];"
                    "var t0 = performance.now();"
                    "fig.addEventListener('load', function () { requestAnimationFrame(function () {"
                    " requestAnimationFrame(function () { done(performance.now() - t0); }); }); }, { once: true });"
                    "row.cells[1].click();", at) / 1000)
                driver.execute_script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
finally:
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
    os.remove(floor_path)


def line(label, v):
    print('  %-34s median %.3f s (min %.3f, max %.3f)' % (label, statistics.median(v), min(v), max(v)))


ratios = sorted(p / f for p, f in zip(loaded, floors))
print('headless Chromium, %s: %d recordings, %d bytes (%.0f bytes per recording)' % (
    os.path.basename(page), n_rows, len(text), len(text) / max(n_rows, 1)))
line('load to first paint', paints)
line('load to loaded and painted', loaded)
line('parse floor, loaded and painted', floors)
print('  ratio to the floor                 %.2f (turns: %.2f .. %.2f)' % (
    statistics.median(loaded) / statistics.median(floors), ratios[0], ratios[-1]))
line('click to figure shown', clicks)
print('  browser processor time             %.2f s against %.2f s for the floor: %.2f' % (
    statistics.median(cpu), statistics.median(floor_cpu), statistics.median(cpu) / statistics.median(floor_cpu)))
