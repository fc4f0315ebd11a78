"""The review page in a real browser: headless Chromium through chromedriver.

    browser.py js PAGE CSV SCREENSHOT
    browser.py nojs PAGE CSV
    browser.py shot PAGE - SCREENSHOT

With JavaScript: the page loads with no console error and no request
beyond file:, data: and blob:; its rows are the CSV's recordings with their
S/N of ALL as the report rounds it; sorting by S/N (ALL) and by a band gives
the CSV's order (empty cells last, ties in the run's order) both ways; the
criteria count equals the one computed from the CSV for two settings;
clicking a row, the arrow keys and j/k show that row's figure and band
table. A screenshot is kept at SCREENSHOT. "shot" only takes a screenshot
of the page with its first recording in review. Without JavaScript: the summary
and the whole table are shown, each row linking its figure.

Exit status 77 when no browser can be started here.
"""
import json
import os
import shutil
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing written into the source tree
from common import f32, no_power, read_csv

SKIP = 77

try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import Select
except ImportError as e:
    print('no selenium: %s' % e)
    sys.exit(SKIP)

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def start(js, profile):
    driver_path = shutil.which('chromedriver') or '/usr/bin/chromedriver'
    binary = shutil.which('chromium') or '/usr/bin/chromium'
    if not os.path.exists(driver_path) or not os.path.exists(binary):
        print('no chromium or chromedriver installed')
        sys.exit(SKIP)
    opts = webdriver.ChromeOptions()
    opts.binary_location = binary
    for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
              '--window-size=1600,1100', '--user-data-dir=' + profile, '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync'):
        opts.add_argument(a)
    if not js:
        opts.add_experimental_option('prefs', {'profile.managed_default_content_settings.javascript': 2})
    opts.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
    try:
        return webdriver.Chrome(service=Service(driver_path), options=opts)
    except Exception as e:
        print('chromium does not start here: %s' % str(e).splitlines()[0])
        sys.exit(SKIP)


def sn_value(r):
    """The S/N as the CSV holds it, None where empty."""
    if r['sn_db'] == '' or no_power(r):
        return None
    return float(r['sn_db'])


def csv_order(files, value, descending):
    """The files ordered by value(file): empty last, ties in the run's order."""
    full = [f for f in files if value(f) is not None]
    empty = [f for f in files if value(f) is None]
    full.sort(key=lambda f: value(f), reverse=descending)  # stable, also reversed
    return full + empty


def meeting(files, by_file, sn, rep, n):
    count = 0
    for f in files:
        met = 0
        for r in by_file[f][1:]:
            s = sn_value(r)
            p = None if r['rep_pct'] == '' else float(r['rep_pct'])
            if s is not None and p is not None and s >= sn and p >= rep:
                met += 1
        count += met >= n
    return count


def shown_files(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#t tbody tr')).filter(r => !r.hidden)"
        ".map(r => r.cells[0].textContent);")


def js_run(driver, page, csv_path, screenshot):
    files, by_file = read_csv(csv_path)
    # The browser's own start page asks for its own resources: only what
    # follows it counts.
    driver.get('about:blank')
    driver.get_log('performance')
    driver.get_log('browser')
    driver.get('file://' + urllib.parse.quote(os.path.abspath(page)))
    check(driver.execute_script("return document.documentElement.classList.contains('js')"), 'script did not run')

    names = shown_files(driver)
    check(names == files, 'rows %r, CSV %r' % (names, files))
    sn_all = driver.execute_script(
        "return Array.from(document.querySelectorAll('#t tbody tr')).map(r => r.cells[7].textContent);")
    want = ['' if sn_value(by_file[f][0]) is None else '%.1f' % f32(by_file[f][0]['sn_db']) for f in files]
    check(sn_all == want, 'S/N of ALL %r, CSV %r' % (sn_all, want))

    # Sorting: S/N of ALL (column 7), then the first band of the first
    # table's columns (column 9), each both ways.
    first_band = driver.execute_script("return document.querySelector('th[data-c=\"9\"]').textContent")
    tables = driver.execute_script(
        "return Array.from(document.querySelectorAll('#t thead tr:first-child th[colspan]')).slice(1)"
        ".map(th => th.textContent);")
    first_table = tables[0].split(', ')[1].rsplit(' bands', 1)[0]

    def band_value(f):
        rows = by_file[f]
        if rows[0]['table'] != first_table:
            return None
        return sn_value(rows[1])

    check(by_file and any(by_file[f][1]['band'] == first_band for f in files), 'band column %r' % first_band)
    for col, value in ((7, lambda f: sn_value(by_file[f][0])), (9, band_value)):
        th = driver.find_element(By.CSS_SELECTOR, 'th[data-c="%d"]' % col)
        for descending in (False, True):
            th.click()
            got = shown_files(driver)
            want = csv_order(files, value, descending)
            check(got == want, 'sorted by column %d %s: %r, CSV %r' %
                  (col, 'down' if descending else 'up', got, want))

    # The criteria: the defaults, then another setting typed in.
    def count():
        return int(driver.find_element(By.ID, 'count').get_attribute('data-count'))

    check(count() == meeting(files, by_file, 6, 70, 3),
          'criteria 6/70/3: page %d, CSV %d' % (count(), meeting(files, by_file, 6, 70, 3)))
    for field, value in (('c-sn', '12.5'), ('c-rep', '95'), ('c-n', '2')):
        el = driver.find_element(By.ID, field)
        el.clear()
        el.send_keys(value)
    check(count() == meeting(files, by_file, 12.5, 95, 2),
          'criteria 12.5/95/2: page %d, CSV %d' % (count(), meeting(files, by_file, 12.5, 95, 2)))

    # Review: a click on a row, then the keys.
    def pane():
        return driver.execute_script(
            "var f = document.getElementById('fig');"
            "return [document.getElementById('pane-name').textContent, f.getAttribute('src'),"
            " document.getElementById('pane-text').textContent, f.complete && f.naturalWidth > 0];")

    def wait_loaded():
        for _ in range(100):
            if pane()[3]:
                return
            time.sleep(0.05)

    def expect_row(i, how):
        row = driver.find_elements(By.CSS_SELECTOR, '#t tbody tr')[i]
        link = row.find_element(By.TAG_NAME, 'a')
        wait_loaded()
        name, src, text, loaded = pane()
        check(name == link.text, '%s: pane shows %r, row %r' % (how, name, link.text))
        check(src == link.get_attribute('href').split('/')[-1] or
              urllib.parse.urljoin(driver.current_url, src) == link.get_attribute('href'),
              '%s: figure %r, row links %r' % (how, src, link.get_attribute('href')))
        check(text == row.get_attribute('data-t'), '%s: band table differs' % how)
        check(loaded, '%s: figure %r not loaded' % (how, src))

    rows = driver.find_elements(By.CSS_SELECTOR, '#t tbody tr')
    rows[2].find_element(By.CSS_SELECTOR, 'td:nth-child(2)').click()
    expect_row(2, 'click on row 3')
    body = driver.find_element(By.TAG_NAME, 'body')
    body.send_keys(Keys.ARROW_DOWN)
    expect_row(3, 'arrow down')
    body.send_keys('j')
    expect_row(4, 'j')
    body.send_keys(Keys.ARROW_UP)
    expect_row(3, 'arrow up')
    body.send_keys('k')
    expect_row(2, 'k')
    rows[0].find_element(By.TAG_NAME, 'a').click()
    expect_row(0, 'click on the link of row 1')
    # The rows come in groups of 100 (a tbody each): the keys go on from
    # the last row of one group to the first of the next and back.
    if len(rows) > 101:
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", rows[99])
        rows[99].find_element(By.CSS_SELECTOR, 'td:nth-child(2)').click()
        expect_row(99, 'click on row 100')
        body.send_keys(Keys.ARROW_DOWN)
        expect_row(100, 'arrow down from row 100')
        body.send_keys('k')
        expect_row(99, 'k from row 101')

    # The filters.
    Select(driver.find_element(By.ID, 'f-ear')).select_by_value('Right')
    got = shown_files(driver)
    want = [f for f in driver.execute_script(
        "return Array.from(document.querySelectorAll('#t tbody tr')).map(r => r.cells[0].textContent)")
        if by_file[f][0]['ear'] == 'Right']
    check(got == want, 'ear filter: %r, CSV %r' % (got, want))
    Select(driver.find_element(By.ID, 'f-ear')).select_by_value('')
    check(len(shown_files(driver)) == len(files), 'both ears: not every row shown')

    driver.save_screenshot(screenshot)

    # Nothing but the page's own folder and inline data was asked for, and
    # no error was logged.
    for entry in driver.get_log('browser'):
        check(entry['level'] not in ('SEVERE', 'ERROR'), 'console: %s' % entry['message'])
    for entry in driver.get_log('performance'):
        msg = json.loads(entry['message'])['message']
        if msg.get('method') == 'Network.requestWillBeSent':
            url = msg['params']['request']['url']
            check(url.split(':', 1)[0] in ('file', 'data', 'blob'), 'request for %s' % url)


def nojs_run(driver, page, csv_path):
    files, _ = read_csv(csv_path)
    driver.get('file://' + urllib.parse.quote(os.path.abspath(page)))
    rows = driver.find_elements(By.CSS_SELECTOR, '#t tbody tr')
    check(len(rows) == len(files), '%d rows shown, CSV %d recordings' % (len(rows), len(files)))
    check(all(r.is_displayed() for r in rows), 'a row is not shown')
    check(all(r.find_element(By.TAG_NAME, 'a').get_attribute('href').endswith('.svg') for r in rows),
          'a row links no figure')
    panels = driver.find_elements(By.CSS_SELECTOR, '#summary svg.panel')
    check(len(panels) >= 2 and all(p.is_displayed() and p.size['height'] > 100 for p in panels),
          'summary panels not shown')
    check(not driver.find_element(By.ID, 'controls').is_displayed(), 'controls shown without script')
    names = [r.find_element(By.TAG_NAME, 'a').text for r in rows]
    check(names == files, 'rows %r, CSV %r' % (names, files))


def main():
    mode, page, csv_path = sys.argv[1:4]
    profile = tempfile.mkdtemp(prefix='tarvex-chromium-')
    driver = start(mode != 'nojs', profile)
    try:
        if mode == 'js':
            js_run(driver, page, csv_path, sys.argv[4])
        elif mode == 'shot':
            driver.set_window_size(1700, 950)
            driver.get('file://' + urllib.parse.quote(os.path.abspath(page)))
            driver.find_element(By.CSS_SELECTOR, '#t tbody tr td:nth-child(2)').click()
            for _ in range(100):
                if driver.execute_script("var f = document.getElementById('fig');"
                                         "return f.complete && f.naturalWidth > 0"):
                    break
                time.sleep(0.05)
            driver.save_screenshot(sys.argv[4])
        else:
            nojs_run(driver, page, csv_path)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
