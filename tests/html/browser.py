"""The review page in a real browser: headless Chromium through chromedriver,
in a window of the size given (WxH, e.g. 1366x768).

    browser.py js PAGE CSV SIZES SHOTS    the script's work (below)
    browser.py nojs PAGE CSV SIZES        the page without JavaScript
    browser.py fits PAGE CSV SIZES        a table that must fit the window
    browser.py sticky PAGE CSV SIZES      a table wider than the window
    browser.py groups PAGE CSV SIZES      the summary's groups and filters
    browser.py nofig PAGE CSV SIZES       the rows without a figure
    browser.py archive PAGE CSV SIZES CHANGES SHOTS   a page of an archive
    browser.py rounding PAGE_JS - SIZE    the script's rounding of a figure
    browser.py shot PAGE - SIZE SHOT      a picture, the first row in review

SIZES is one or more sizes separated by commas, each checked in a browser
of its own, all at once.
js: the page loads with no console error and no request beyond file:,
data: and blob:; its rows are the CSV's recordings with their figures as
the report rounds them (ALL's S/N, every band's S/N and REP); sorting by
S/N of ALL and by a band gives the CSV's order (empty cells last, ties in
the run's order) both ways, by click and from the keyboard (a heading
reached with Tab shows its focus; Enter sorts); the criteria count equals
the one computed from the CSV for two settings, and going back to the
defaults gives the table the page came with; a click on a row opens its
figure (at least 860 px wide, and its own 900 px where the window allows)
with its band table and the figures of ALL, the arrow keys and j/k step
through the rows shown, Escape closes it and the table keeps its place; a
recording the ear filter hides leaves the pane; the summary follows the
filter and comes back to what the page drew. Screenshots SHOTS-WxH-table.png
and SHOTS-WxH-figure.png are kept.

Without JavaScript: the summary and the whole table are shown, each row
linking its figure (or saying why it has none).

Exit status 77 when no browser can be started here.
"""
import io
import json
import os
import shutil
import sys
import tempfile
import time
import traceback
import urllib.parse

sys.dont_write_bytecode = True  # nothing written into the source tree
from common import (CRITERIA, DASH, bands_meeting, f32, group_caption, groups_of, meets, no_response, page_data,
                    read_csv, rounded, value)

SKIP = 77

try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.support.ui import Select
except ImportError as e:
    print('no selenium: %s' % e)
    sys.exit(SKIP)

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def quiet(driver):
    """Since the logs were last read: nothing but the page's own folder and
    inline data was asked for, and no error was logged."""
    for entry in driver.get_log('browser'):
        check(entry['level'] not in ('SEVERE', 'ERROR'), 'console: %s' % entry['message'])
    for entry in driver.get_log('performance'):
        msg = json.loads(entry['message'])['message']
        if msg.get('method') == 'Network.requestWillBeSent':
            url = msg['params']['request']['url']
            check(url.split(':', 1)[0] in ('file', 'data', 'blob'), 'request for %s' % url)


class QuickService(Service):
    """chromedriver, asked every 10 ms whether it listens yet (Selenium's
    own start looks every half second, and chromedriver takes some 10 ms)."""

    def start(self):
        if not hasattr(self, '_start_process'):
            return super().start()
        self._start_process(self.path)
        for _ in range(3000):
            self.assert_process_still_running()
            if self.is_connectable():
                return
            time.sleep(0.01)
        raise RuntimeError('chromedriver does not answer')


def start(js, profile, size):
    driver_path = shutil.which('chromedriver') or '/usr/bin/chromedriver'
    binary = shutil.which('chromium') or '/usr/bin/chromium'
    if not os.path.exists(driver_path) or not os.path.exists(binary):
        print('no chromium or chromedriver installed')
        sys.exit(SKIP)
    opts = webdriver.ChromeOptions()
    opts.binary_location = binary
    # No host name is ever looked up: nothing outside the machine is asked
    # for, and nothing waits for a resolver that has no network.
    for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
              '--window-size=%d,%d' % size, '--user-data-dir=' + profile, '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost'):
        opts.add_argument(a)
    # The first tab opens on about:blank: the new-tab page would load the
    # search engine's start page, and a command waits for that navigation
    # (a second or five, until the name lookup fails).
    prefs = {'session.restore_on_startup': 4, 'session.startup_urls': ['about:blank']}
    if not js:
        prefs['profile.managed_default_content_settings.javascript'] = 2
    opts.add_experimental_option('prefs', prefs)
    opts.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
    try:
        driver = webdriver.Chrome(service=QuickService(driver_path), options=opts)
    except Exception as e:
        print('chromium does not start here: %s' % str(e).splitlines()[0])
        sys.exit(SKIP)
    return driver


def open_page(driver, page):
    driver.get('file://' + urllib.parse.quote(os.path.abspath(page)))


# The page's columns as its headings describe them: kind -> [column index],
# and per table and band the S/N and REP columns.
COLUMNS = """
var cols = {};
document.querySelectorAll('#t thead th[data-kind]').forEach(function (th) {
  (cols[th.dataset.kind] = cols[th.dataset.kind] || []).push({i: Number(th.dataset.i),
    table: th.dataset.table || null, band: Number(th.dataset.band || 0)});
});
"""


def columns(driver):
    return driver.execute_script(COLUMNS + 'return cols;')


# The rows the table has drawn, each at its place among the rows shown (its
# top against the body's, in rows), with the text (and the classes) of the
# cells asked for by their data-i.
DRAWN = """
var idx = arguments[0], body = document.querySelector('#t tbody'), top = body.getBoundingClientRect().top, out = [];
body.querySelectorAll('tr').forEach(function (tr) {
  var r = tr.getBoundingClientRect();
  out.push([Math.round((r.top - top) / r.height), tr.className.split(' ').filter(c => c !== 'sel').sort().join(' '),
            idx.map(i => [tr.cells[i].textContent, Array.from(tr.cells[i].classList).sort().join(' ')])]);
});
return out;
"""

# Scrolls the table's list so that the row at place arguments[0] stands in
# the middle of its view, and answers once the table has drawn it.
SCROLL = """
var done = arguments[arguments.length - 1], at = arguments[0];
var list = document.getElementById('list'), body = document.querySelector('#t tbody');
var row = body.querySelector('tr'), h = row ? row.getBoundingClientRect().height : 24;
var y = body.getBoundingClientRect().top - list.getBoundingClientRect().top - list.clientTop + list.scrollTop;
list.scrollTop = Math.max(0, y + at * h - list.clientHeight / 2);
requestAnimationFrame(function () { requestAnimationFrame(function () { done(list.scrollTop); }); });
"""


def shown_count(driver):
    """How many recordings the table shows, as its count says."""
    return int(driver.find_element(By.ID, 'shown').text.split(' ')[0])


def rows_at(driver, idx, start, stop, with_classes=False):
    """The rows at places start .. stop - 1 among those shown, as the reader
    finds them by scrolling the table: per row the texts of the cells of
    data-i idx (with the row's and each cell's classes when asked)."""
    got = {}
    at = start
    while at < stop:
        driver.execute_async_script(SCROLL, at)
        for pos, cls, cells in driver.execute_script(DRAWN, idx):
            if start <= pos < stop:
                got[pos] = (cls, cells) if with_classes else [c[0] for c in cells]
        if at not in got:
            # The view did not reach it: there is no such row.
            break
        while at < stop and at in got:
            at += 1
    driver.execute_async_script(SCROLL, 0)
    return [got.get(i) for i in range(start, stop)]


def cell_texts(driver, kind, k=0):
    """The text of column `kind` (its k-th) on every row shown, in order."""
    c = columns(driver)[kind][k]['i']
    return [r[0] for r in rows_at(driver, [c], 0, shown_count(driver))]


def shown_files(driver):
    """The files of every row shown, in order, as the reader scrolls
    through the table."""
    c = columns(driver)['file'][0]['i']
    return [r[0] if r else None for r in rows_at(driver, [c], 0, shown_count(driver))]


def csv_order(files, key, descending):
    """The files ordered by key(file): empty last, ties in the run's order."""
    full = [f for f in files if key(f) is not None]
    empty = [f for f in files if key(f) is None]
    full.sort(key=key, reverse=descending)  # stable, also reversed
    return full + empty


def meeting(files, by_file, sn, rep, n):
    return sum(1 for f in files if bands_meeting(by_file[f], (sn, rep, n)) >= n)


def marks(driver):
    """Every path of the summary's marks, with the captions."""
    return driver.execute_script(
        "return [Array.from(document.querySelectorAll('#summary svg.panel path')).map(p => p.getAttribute('d')),"
        " Array.from(document.querySelectorAll('#summary figcaption')).map(c => c.textContent)];")


def tables(driver):
    """The table's rows shown, each with its classes and each cell's text
    and classes (as sets: the order of a class list does not count)."""
    n = len(driver.execute_script(COLUMNS + "return Object.values(cols).flat();"))
    return rows_at(driver, list(range(n)), 0, shown_count(driver), True)


def row_element(driver, at):
    """The row drawn at place `at` among those shown, scrolled into the
    middle of the table's view and of the window's."""
    def find():
        for tr in driver.find_elements(By.CSS_SELECTOR, '#t tbody tr'):
            if driver.execute_script(
                    "var tr = arguments[0], r = tr.getBoundingClientRect();"
                    "return Math.round((r.top - tr.parentNode.getBoundingClientRect().top) / r.height);", tr) == at:
                return tr
        return None
    driver.execute_async_script(SCROLL, at)
    tr = find()
    if tr is not None:
        driver.execute_async_script(
            "var done = arguments[1]; arguments[0].scrollIntoView({block: 'center'});"
            "requestAnimationFrame(function () { requestAnimationFrame(done); });", tr)
        tr = find()
    return tr


def pane(driver):
    return driver.execute_script(
        "var f = document.getElementById('fig'), p = document.getElementById('pane');"
        "return {open: !p.hidden && p.getBoundingClientRect().width > 0,"
        " name: document.getElementById('pane-name').textContent,"
        " title: document.getElementById('pane-title').textContent,"
        " src: f.getAttribute('src'), text: document.getElementById('pane-text').textContent,"
        " loaded: f.complete && f.naturalWidth > 0, width: f.getBoundingClientRect().width,"
        " height: f.getBoundingClientRect().height};")


def wait_loaded(driver):
    for _ in range(500):
        p = pane(driver)
        if p['loaded'] or not p['src']:
            return p
        time.sleep(0.01)
    return pane(driver)


def table_place(driver):
    return driver.execute_script(
        "var l = document.getElementById('list');"
        "return [window.scrollX, window.scrollY, l.scrollLeft, l.scrollTop];")


def js_run(driver, page, csv_path, size, shots):
    files, by_file = read_csv(csv_path)
    # The browser's own start page asks for its own resources: only what
    # follows it counts.
    driver.get('about:blank')
    driver.get_log('performance')
    driver.get_log('browser')
    open_page(driver, page)
    check(driver.execute_script("return document.documentElement.classList.contains('js')"), 'script did not run')
    cols = columns(driver)

    # Every row as the reader scrolls through the table: the CSV's
    # recordings in order, with their figures as the report rounds them.
    first_rows = tables(driver)
    check(len(first_rows) == len(files) and all(first_rows), '%d rows drawn, CSV %d' % (len(first_rows), len(files)))
    first_rows = [r or ('', []) for r in first_rows]

    def texts(kind, k=0):
        return [cells[cols[kind][k]['i']][0] if cells else None for _, cells in first_rows]

    check(texts('file') == files, 'rows %r, CSV %r' % (texts('file'), files))
    for kind, key in (('all-rep', 'rep_pct'), ('all-sn', 'sn_db'), ('stim', 'stim_db')):
        want = [rounded(by_file[f][0], key) for f in files]
        check(texts(kind) == want, '%s %r, CSV %r' % (kind, texts(kind), want))
    # Every band's S/N and REP, in the columns of the row's table.
    for kind, key in (('band-sn', 'sn_db'), ('band-rep', 'rep_pct')):
        for k, c in enumerate(cols[kind]):
            got = texts(kind, k)
            want = [rounded(by_file[f][c['band']], key) if by_file[f][0]['table'] == c['table'] else ''
                    for f in files]
            check(got == want, '%s of %s band %d: %r, CSV %r' % (kind, c['table'], c['band'], got, want))
    want = ['no response' if no_response(by_file[f]) else
            '%d of %d' % (bands_meeting(by_file[f]), len(by_file[f]) - 1) for f in files]
    check(texts('meeting') == want, 'bands meeting %r, CSV %r' % (texts('meeting'), want))
    static_marks = marks(driver)

    # Sorting: S/N of ALL, then the first band's S/N, each both ways, by a
    # click; then REP of the first band from the keyboard.
    first = cols['band-sn'][0]

    def band_key(c, key):
        def f(name):
            rows = by_file[name]
            return value(rows[c['band']], key) if rows[0]['table'] == c['table'] else None
        return f

    def heading(kind, k=0):
        return driver.find_element(By.CSS_SELECTOR, 'th[data-i="%d"]' % cols[kind][k]['i'])

    for kind, key in (('all-sn', lambda f: value(by_file[f][0], 'sn_db')), ('band-sn', band_key(first, 'sn_db'))):
        th = heading(kind)
        for descending in (False, True):
            th.click()
            got = shown_files(driver)
            want = csv_order(files, key, descending)
            check(got == want, 'sorted by %s %s: %r, CSV %r' % (kind, 'down' if descending else 'up', got, want))

    # The keyboard: Tab from the top of the page reaches the headings, each
    # with its focus shown; Enter sorts by the one in focus.
    driver.find_element(By.TAG_NAME, 'h1').click()
    target = cols['band-rep'][0]['i']
    reached = None
    for _ in range(80):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        reached = driver.execute_script(
            "var a = document.activeElement; if (!a.matches('th[data-sort]')) return null;"
            "var s = getComputedStyle(a); return [Number(a.dataset.i), s.outlineStyle, parseFloat(s.outlineWidth)];")
        if reached and reached[0] == target:
            break
    check(reached is not None and reached[0] == target, 'Tab never reached the heading of REP of the first band')
    if reached:
        check(reached[1] != 'none' and reached[2] >= 2, 'a heading in focus shows no focus: %r' % (reached,))
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        got = shown_files(driver)
        want = csv_order(files, band_key(cols['band-rep'][0], 'rep_pct'), False)
        check(got == want, 'sorted from the keyboard by REP: %r, CSV %r' % (got, want))
        ActionChains(driver).send_keys(Keys.SPACE).perform()
        got = shown_files(driver)
        want = csv_order(files, band_key(cols['band-rep'][0], 'rep_pct'), True)
        check(got == want, 'sorted again from the keyboard by REP: %r, CSV %r' % (got, want))
    # Back to the run's order: by file, as they were named.
    driver.execute_script("location.reload()")
    cols = columns(driver)

    # The criteria: the defaults, then another setting typed in, then the
    # defaults again: the table is as the page drew it.
    def count():
        return int(driver.find_element(By.ID, 'count').get_attribute('data-count'))

    check(count() == meeting(files, by_file, *CRITERIA),
          'criteria %r: page %d, CSV %d' % (CRITERIA, count(), meeting(files, by_file, *CRITERIA)))

    def set_criteria(values):
        for field, v in zip(('c-sn', 'c-rep', 'c-n'), values):
            el = driver.find_element(By.ID, field)
            el.clear()
            el.send_keys(v)

    set_criteria(('12.5', '95', '2'))
    check(count() == meeting(files, by_file, 12.5, 95, 2),
          'criteria 12.5/95/2: page %d, CSV %d' % (count(), meeting(files, by_file, 12.5, 95, 2)))
    met = cell_texts(driver, 'meeting')
    want = ['no response' if no_response(by_file[f]) else
            '%d of %d' % (bands_meeting(by_file[f], (12.5, 95, 2)), len(by_file[f]) - 1) for f in files]
    check(met == want, 'bands meeting 12.5/95/2: %r, CSV %r' % (met, want))
    set_criteria(['%g' % v for v in CRITERIA])
    check(tables(driver) == first_rows, 'the default criteria again do not give the table the page came with')
    # The marks of the default criteria, as the CSV gives them.
    cls = {c['i']: kind for kind in ('band-sn', 'band-rep') for c in cols[kind]}
    band_of = {c['i']: c for kind in ('band-sn', 'band-rep') for c in cols[kind]}
    for f, (row_cls, cells) in zip(files, first_rows):
        rows_f = by_file[f]
        want_row = 'ok' if bands_meeting(rows_f) >= CRITERIA[2] else 'no'
        check(row_cls == want_row, '%s: row marked %r, CSV %r' % (f, row_cls, want_row))
        for i, kind in cls.items():
            c = band_of[i]
            if rows_f[0]['table'] != c['table']:
                check(cells[i] == ['', ''], '%s: a cell of the %s table is not empty' % (f, c['table']))
                continue
            r = rows_f[c['band']]
            sn, rep = value(r, 'sn_db'), value(r, 'rep_pct')
            want = set()
            if kind == 'band-sn':
                if sn is not None:
                    want.add(['s0', 's1', 's2', 's3', 's4', 's5'][sum(sn >= t for t in (0, 3, 6, 10, 20))])
                    if meets(r):
                        want.add('y')
                    if sn < CRITERIA[0]:
                        want.add('lo')
            elif rep is not None and rep < CRITERIA[1]:
                want.add('lo')
            got = set(cells[i][1].split()) - {''}
            check(got == want, '%s band %s %s: marks %r, CSV %r' % (f, r['band'], kind, got, want))

    # Review: a click on a row, then the keys.
    described, _ = page_data(open(page, 'rb').read())

    def expect_row(i, how):
        f = files[i]
        rec = described[i]
        p = wait_loaded(driver)
        check(p['open'], '%s: the pane is not open' % how)
        check(p['name'] == f, '%s: pane shows %r, row %r' % (how, p['name'], f))
        check(p['text'] == (rec['pane'] if rec['href'] else 'No figure: %s\n\n%s' % (rec['nofig'], rec['pane'])),
              '%s: band table differs' % how)
        if rec['href']:
            check(urllib.parse.urljoin(driver.current_url, p['src']) ==
                  urllib.parse.urljoin(driver.current_url, rec['href']),
                  '%s: figure %r, recording links %r' % (how, p['src'], rec['href']))
            check(p['loaded'], '%s: figure %r not loaded' % (how, p['src']))
        row = driver.execute_script("return document.querySelector('#t tbody tr.sel')")
        check(row is not None and driver.execute_script(
            COLUMNS + "return arguments[0].cells[cols.file[0].i].textContent", row) == f,
            '%s: the row of %r is not marked' % (how, f))
        # The figure's own facts: the CSV's figures rounded, a unit after
        # each number and none after a dash.
        level = ' dB SPL' if by_file[f][0]['level'] != 'Lps' else ' dB Lps'
        for label, key, unit in (('REP', 'rep_pct', ' %'), ('S/N', 'sn_db', ' dB'), ('stim', 'stim_db', level)):
            figure = rounded(by_file[f][0], key)
            want = '%s %s%s' % (label, figure, '' if figure == DASH else unit)
            check(want in p['title'], '%s: pane title %r lacks %r' % (how, p['title'], want))
        check(p['title'] == rec['facts'], '%s: pane title is not the recording\'s facts' % how)
        return p

    def click_row(i, where='td:nth-child(2)'):
        # In the middle of the table's view, clear of its sticky headings.
        row_element(driver, i).find_element(By.CSS_SELECTOR, where).click()

    # Where the table stands before a figure is opened: opening it, stepping
    # through rows in view and closing it leave it there.
    row = row_element(driver, 2)
    place = table_place(driver)
    row.find_element(By.CSS_SELECTOR, 'td:nth-child(2)').click()
    p = expect_row(2, 'click on row 3')
    check(table_place(driver) == place, 'the table moved as the figure opened: %r, was %r' % (table_place(driver),
                                                                                            place))
    # The figure at its own size (900 px) or larger where the window
    # allows, never narrower than 860 px.
    check(p['width'] >= 860, 'figure %.0f px wide' % p['width'])
    if size[1] >= 1000:
        check(p['width'] >= 900, 'figure %.0f px wide in a window of %dx%d' % (p['width'], size[0], size[1]))
    check(driver.execute_script("var f = document.getElementById('fig').getBoundingClientRect();"
                                "return f.left >= 0 && f.right <= innerWidth && f.top >= 0 && f.bottom <= innerHeight"),
          'the figure is not wholly in the window')
    body = driver.find_element(By.TAG_NAME, 'body')
    body.send_keys(Keys.ARROW_DOWN)
    expect_row(3, 'arrow down')
    body.send_keys('j')
    expect_row(4, 'j')
    body.send_keys(Keys.ARROW_UP)
    expect_row(3, 'arrow up')
    body.send_keys('k')
    expect_row(2, 'k')
    driver.save_screenshot(shots + '-figure.png')
    body.send_keys(Keys.ESCAPE)
    check(not pane(driver)['open'], 'Escape did not close the pane')
    check(table_place(driver) == place, 'the table moved: %r, was %r' % (table_place(driver), place))
    click_row(0, 'th a')
    expect_row(0, 'click on the link of row 1')
    # The keys go on past the rows drawn at first, and back.
    if len(files) > 101:
        body.send_keys(Keys.ESCAPE)
        click_row(99)
        expect_row(99, 'click on row 100')
        body.send_keys(Keys.ARROW_DOWN)
        expect_row(100, 'arrow down from row 100')
        body.send_keys('k')
        expect_row(99, 'k from row 101')

    # The filters: a recording they hide leaves the pane; the summary shows
    # the recordings shown, and comes back to the page's own.
    left = [i for i, f in enumerate(files) if by_file[f][0]['ear'] == 'Left']
    if left:
        body.send_keys(Keys.ESCAPE)
        click_row(left[0])
        expect_row(left[0], 'click on a left ear')
    Select(driver.find_element(By.ID, 'f-ear')).select_by_value('Right')
    got = shown_files(driver)
    want = [f for f in files if by_file[f][0]['ear'] == 'Right']
    check(got == want, 'ear filter: %r, CSV %r' % (got, want))
    if left:
        check(not pane(driver)['open'], 'a recording the filter hides stays in the pane')
        check(not driver.execute_script("return document.querySelector('#t tbody tr.sel')"),
              'a recording the filter hides stays selected')
    right_only = marks(driver)
    check_groups(driver, files, by_file, lambda f: by_file[f][0]['ear'] == 'Right')
    Select(driver.find_element(By.ID, 'f-ear')).select_by_value('')
    check(len(shown_files(driver)) == len(files), 'both ears: not every row shown')
    check(marks(driver) == static_marks, 'the summary for every recording is not the one the page drew')
    if len(left) not in (0, len(files)):
        check(right_only != static_marks, 'the summary did not change with the ear filter')

    # For a print the table holds every row shown, and then its view's
    # rows again.
    printed = driver.execute_script(
        "window.dispatchEvent(new Event('beforeprint'));"
        "var n = document.querySelectorAll('#t tbody tr').length;"
        "window.dispatchEvent(new Event('afterprint'));"
        "return [n, document.querySelectorAll('#t tbody tr').length];")
    check(printed[0] == len(files), 'a print holds %d rows of %d' % (printed[0], len(files)))
    if len(files) > 100:
        check(printed[1] < 100, 'after the print the table holds %d rows' % printed[1])

    driver.execute_script("window.scrollTo(0, 0)")
    driver.save_screenshot(shots + '-table.png')

    quiet(driver)


def check_groups(driver, files, by_file, shown):
    """One caption per group, with the count of its recordings shown."""
    captions = marks(driver)[1]
    want = []
    for key, members in groups_of(files, by_file):
        caption = group_caption(key, [by_file[f] for f in members])
        n = sum(1 for f in members if shown(f))
        if n != len(members):
            head, total = caption.rsplit(': ', 1)
            caption = '%s: %d of %s' % (head, n, total)
        want.append(caption)
    check(captions == want, 'summary captions %r, CSV %r' % (captions, want))


def groups_run(driver, page, csv_path):
    """The summary of a run of several groups: one pair of panels each with
    its count; the ear filter changes them, and back."""
    files, by_file = read_csv(csv_path)
    open_page(driver, page)
    check(len(driver.find_elements(By.CSS_SELECTOR, '#summary figure svg.panel')) == 2 * len(groups_of(files, by_file)),
          'not a pair of panels per group')
    check_groups(driver, files, by_file, lambda f: True)
    static = marks(driver)
    for ear in ('Left', 'Right'):
        Select(driver.find_element(By.ID, 'f-ear')).select_by_value(ear)
        check_groups(driver, files, by_file, lambda f: by_file[f][0]['ear'] == ear)
        paths = driver.execute_script(
            "return Array.from(document.querySelectorAll('#summary svg.panel path.d%s, #summary svg.panel path.m%s'))"
            ".map(p => p.getAttribute('d'));" % (('r', 'r') if ear == 'Left' else ('l', 'l')))
        check(all(d == '' for d in paths), '%s ear only: the other ear keeps marks' % ear)
        check(marks(driver) != static, '%s ear only: the summary did not change' % ear)
    el = driver.find_element(By.ID, 'f-name')
    el.send_keys(files[0][-6:])
    check_groups(driver, files, by_file, lambda f: files[0][-6:].lower() in f.lower() and by_file[f][0]['ear'] == 'Right')
    el.clear()
    el.send_keys(' ')
    el.send_keys(Keys.BACKSPACE)
    Select(driver.find_element(By.ID, 'f-ear')).select_by_value('')
    check(marks(driver) == static, 'the summary for every recording is not the one the page drew')


def layout(driver):
    return driver.execute_script(
        COLUMNS + "var l = document.getElementById('list'), s = document.scrollingElement;"
        "return {inner: innerWidth, page: s.scrollWidth, list: l.scrollWidth, view: l.clientWidth,"
        " left: l.getBoundingClientRect().left + l.clientLeft,"
        " heads: Array.from(document.querySelectorAll('#t thead th')).map(th => {"
        "  var r = th.getBoundingClientRect(); return [th.textContent, r.left, r.right]; })};")


def fits_run(driver, page, csv_path, size):
    """A table that fits the window: no sideways scroll, every heading in
    view; names shortened in the middle keep their end, and show whole on
    hover; an opened figure at least 860 px wide."""
    files, by_file = read_csv(csv_path)
    open_page(driver, page)
    l = layout(driver)
    check(l['page'] <= l['inner'], 'the page scrolls sideways: %d > %d' % (l['page'], l['inner']))
    check(l['list'] <= l['view'], 'the table scrolls sideways: %d > %d' % (l['list'], l['view']))
    for text, left, right in l['heads']:
        check(left >= 0 and right <= l['inner'], 'heading %r at %.0f .. %.0f, window %d' % (text, left, right,
                                                                                          l['inner']))
    # Each name: the whole in the link; what shows ends with the kept part.
    names = driver.execute_script(
        COLUMNS + "return Array.from(document.querySelectorAll('#t tbody tr')).map(r => {"
        " var th = r.cells[cols.file[0].i], a = th.querySelector('a'), h = th.querySelector('.h');"
        " var end = document.createRange(); end.selectNodeContents(a.lastChild);"
        " return [a.textContent, h ? h.scrollWidth > h.clientWidth : false,"
        "  end.getBoundingClientRect().right <= th.getBoundingClientRect().right + 0.5]; })")
    check([n[0] for n in names] == files, 'names in the links %r, CSV %r' % ([n[0] for n in names], files))
    check(all(n[2] for n in names), 'a name loses its end')
    short = [i for i, n in enumerate(names) if n[1]]
    if short:
        row = driver.find_elements(By.CSS_SELECTOR, '#t tbody tr')[short[0]]
        th = row.find_element(By.TAG_NAME, 'th')
        ActionChains(driver, duration=0).move_to_element(th).perform()
        whole = driver.execute_script(
            "var a = arguments[0].querySelector('a'), h = a.querySelector('.h');"
            "return h.scrollWidth <= h.clientWidth + 0.5 && a.getBoundingClientRect().width >= a.scrollWidth - 0.5;", th)
        check(whole, 'the whole name of %r does not show on hover' % files[short[0]])
    print('shortened %d of %d names' % (len(short), len(files)))
    # The pointer off the name it showed whole, which covers the cells
    # beside it while the pointer rests there.
    ActionChains(driver, duration=0).move_to_element(driver.find_element(By.TAG_NAME, 'h1')).perform()
    driver.find_elements(By.CSS_SELECTOR, '#t tbody tr td')[0].click()
    p = wait_loaded(driver)
    check(p['open'] and p['width'] >= 860, 'figure %.0f px wide' % p['width'])


def sticky_run(driver, page, csv_path, size):
    """A table wider than the window: scrolled sideways, the file column
    stays in view."""
    open_page(driver, page)
    driver.execute_script("document.getElementById('list').scrollIntoView()")
    l = layout(driver)
    check(l['list'] > l['view'], 'the table fits: nothing to scroll (%d <= %d)' % (l['list'], l['view']))
    driver.execute_script("var l = document.getElementById('list'); l.scrollLeft = l.scrollWidth;")
    boxes = driver.execute_script(
        COLUMNS + "var l = document.getElementById('list');"
        "var cells = Array.from(document.querySelectorAll('#t tbody tr')).slice(0, 5).map(r => r.cells[cols.file[0].i]);"
        "cells.push(document.querySelector('#t thead th[data-kind=\"file\"]'));"
        "return [l.scrollLeft, cells.map(c => { var r = c.getBoundingClientRect();"
        " var hit = document.elementFromPoint(r.left + 5, r.top + r.height / 2);"
        " return [r.left, c.contains(hit)]; })];")
    check(boxes[0] > 0, 'the table did not scroll sideways')
    for left, on_top in boxes[1]:
        check(abs(left - l['left']) <= 1.5, 'the file column left the view: at %.1f, table at %.1f' % (left, l['left']))
        check(on_top, 'the file column is covered by the columns scrolled under it')


def nofig_run(driver, page, csv_path):
    """Each recording without a figure: no link on its row, and its pane
    says why, with the band table and no picture."""
    files, _ = read_csv(csv_path)
    recs, _ = page_data(open(page, 'rb').read())
    open_page(driver, page)
    without = [i for i, r in enumerate(recs) if r['href'] is None]
    check(without, 'no recording without a figure')
    for i in without:
        row = row_element(driver, i)
        check(row.find_element(By.CSS_SELECTOR, 'th a').get_attribute('href') is None, 'a row without a figure links')
        row.find_element(By.CSS_SELECTOR, 'td').click()
        p = pane(driver)
        want = ('No figure: %s\n\n%s' % (recs[i]['nofig'], recs[i]['pane']) if recs[i]['nofig'] else recs[i]['pane'])
        check(p['open'] and p['text'] == want, 'pane %r, want %r' % (p['text'], want))
        check(p['name'] == files[i], 'pane of %r, want %r' % (p['name'], files[i]))
        check(not driver.find_element(By.ID, 'fig').is_displayed(), 'a picture shows for a row without a figure')


def nojs_run(driver, page, csv_path):
    """Without the script: the title, the summary and the criteria are
    there, the table's headings and no row; a statement says that the
    script draws the table of the CSV's recordings, and where their figures
    are without it."""
    files, _ = read_csv(csv_path)
    open_page(driver, page)
    check(not driver.find_elements(By.CSS_SELECTOR, '#t tbody tr'), 'rows without the script')
    note = driver.find_element(By.ID, 'no-script')
    want = '%d recording%s' % (len(files), '' if len(files) == 1 else 's')
    check(note.is_displayed() and want in note.text and 'CSV table' in note.text,
          'the statement %r does not say where the table of %s is' % (note.text, want))
    panels = driver.find_elements(By.CSS_SELECTOR, '#summary svg.panel')
    check(len(panels) >= 2 and all(p.is_displayed() and p.size['height'] > 100 for p in panels),
          'summary panels not shown')
    check(driver.find_element(By.ID, 'title').is_displayed(), 'no title')
    check(not driver.find_element(By.ID, 'controls').is_displayed(), 'controls shown without script')
    check(driver.find_element(By.ID, 'criteria-text').is_displayed(), 'the criteria are not stated without script')
    check(not driver.find_element(By.ID, 'pane').is_displayed(), 'the pane is shown without script')


def archive_run(driver, page, csv_path, changes_path, size, shots):
    """A page of an archive (tens of thousands of recordings, with the
    section of changes): what the reader sees at the top and at the end of
    the table, sorted both ways and filtered, matches the CSV; a row opened
    shows its recording; the section draws its first lines and more as its
    list scrolls, "only ears that changed" shows those of the table of
    changes, a print holds every line; an ear's trend is the table of
    changes'; every control works without a console error."""
    import changes as ch  # the section's checks (changes.py)
    files, by_file = read_csv(csv_path)
    recs, _ = page_data(open(page, 'rb').read())
    driver.get('about:blank')
    driver.get_log('performance')
    driver.get_log('browser')
    open_page(driver, page)
    cols = columns(driver)
    file_i, sn_i = cols['file'][0]['i'], cols['all-sn'][0]['i']
    n = len(files)
    check(shown_count(driver) == n, 'shown %d, CSV %d' % (shown_count(driver), n))
    check(len(driver.find_elements(By.CSS_SELECTOR, '#t tbody tr')) < 200,
          'the table holds %d rows' % len(driver.find_elements(By.CSS_SELECTOR, '#t tbody tr')))
    edge = 30

    def seen(order):
        """The first and the last rows as the reader scrolls to them, against
        the files in the order given."""
        k = min(edge, len(order))
        got = rows_at(driver, [file_i, sn_i], 0, k) + rows_at(driver, [file_i, sn_i], len(order) - k, len(order))
        want = [[f, rounded(by_file[f][0], 'sn_db')] for f in order[:k] + order[len(order) - k:]]
        return got, want

    got, want = seen(files)
    check(got == want, 'the run\'s order: %r, CSV %r' % (got, want))
    th = driver.find_element(By.CSS_SELECTOR, 'th[data-i="%d"]' % sn_i)
    for descending in (False, True):
        th.click()
        order = csv_order(files, lambda f: value(by_file[f][0], 'sn_db'), descending)
        got, want = seen(order)
        check(got == want, 'sorted by S/N of ALL %s: %r, CSV %r' % ('down' if descending else 'up', got, want))
    # As the reader sees it: the table in the window, scrolled to its middle.
    driver.execute_script("document.getElementById('review').scrollIntoView()")
    driver.execute_async_script(SCROLL, n // 2)
    driver.save_screenshot(shots + '-archive.png')
    driver.execute_async_script(SCROLL, 0)

    # A filter by the name, in the order of the sort.
    part = files[n // 3].rsplit('/', 2)[0] + '/'
    driver.find_element(By.ID, 'f-name').send_keys(part)
    order = [f for f in csv_order(files, lambda f: value(by_file[f][0], 'sn_db'), True) if part.lower() in f.lower()]
    check(shown_count(driver) == len(order), 'name filter %r: %d shown, CSV %d' % (part, shown_count(driver),
                                                                                len(order)))
    got = [r[0] for r in rows_at(driver, [file_i], 0, len(order))]
    check(got == order, 'name filter %r: %r, CSV %r' % (part, got, order))
    # The first of them in the pane, then the next by the keys.
    for at, how in ((0, 'a click'), (1, 'j')):
        if how == 'a click':
            row_element(driver, 0).find_element(By.CSS_SELECTOR, 'td').click()
        else:
            driver.find_element(By.TAG_NAME, 'body').send_keys('j')
        p = pane(driver)
        i = files.index(order[at])
        check(p['open'] and p['name'] == order[at], '%s: pane %r, want %r' % (how, p['name'], order[at]))
        check(p['text'] == recs[i]['pane'] and p['title'] == recs[i]['facts'],
              '%s: the pane of %r is not its band table and facts' % (how, order[at]))
        for key in ('rep_pct', 'sn_db'):
            check(' %s' % rounded(by_file[order[at]][0], key) in p['title'], '%s: title %r lacks the CSV\'s %s' % (
                how, p['title'], key))
    driver.find_element(By.TAG_NAME, 'body').send_keys(Keys.ESCAPE)
    check(not pane(driver)['open'], 'Escape did not close the pane')
    el = driver.find_element(By.ID, 'f-name')
    el.clear()
    el.send_keys(' ')
    el.send_keys(Keys.BACKSPACE)
    check(shown_count(driver) == n, 'the name filter cleared shows %d of %d' % (shown_count(driver), n))

    # The section: its first lines drawn, not every ear's; more as its list
    # scrolls; "only ears that changed" shows those alone.
    want, _ = ch.series_of(changes_path)
    order = [[s['subject'], s['ear']] for s in want]
    drawn = ch.shown_lines(driver)
    check(0 < len(drawn) <= 200 and drawn == order[:len(drawn)],
          'the section draws %d lines at first: %r' % (len(drawn), drawn[:3]))
    check(driver.find_element(By.ID, 'ch-shown').text == '%d of %d shown' % (len(want), len(want)),
          'the section shows %r, the table of changes has %d ears' % (driver.find_element(By.ID, 'ch-shown').text,
                                                                     len(want)))
    driver.execute_script("var b = document.getElementById('ch-list'); b.scrollTop = b.scrollHeight;")
    for _ in range(100):
        more = ch.shown_lines(driver)
        if len(more) > len(drawn):
            break
        time.sleep(0.02)
    check(len(drawn) < len(more) <= len(drawn) + 300 and more == order[:len(more)],
          'scrolled to its end the section draws %d lines, %d before' % (len(more), len(drawn)))
    changed = [o for o, s in zip(order, want) if s['rank'] < 4]
    driver.find_element(By.ID, 'f-changed').click()
    check(ch.shown_lines(driver) == changed and
          driver.find_element(By.ID, 'ch-shown').text == '%d of %d shown' % (len(changed), len(want)),
          'only ears that changed: %d drawn, %r; table of changes %d' % (
              len(ch.shown_lines(driver)), driver.find_element(By.ID, 'ch-shown').text, len(changed)))
    driver.find_element(By.ID, 'f-changed').click()
    check(ch.shown_lines(driver) == order[:len(ch.shown_lines(driver))] and len(ch.shown_lines(driver)) >= len(changed),
          'every ear again: %d drawn' % len(ch.shown_lines(driver)))
    # For a print the section holds every line (up to 5,000), and then the
    # lines it held before.
    before = len(ch.shown_lines(driver))
    printed = driver.execute_script(
        "window.dispatchEvent(new Event('beforeprint'));"
        "var n = document.querySelectorAll('#ch tbody tr[data-s]').length;"
        "var note = document.getElementById('ch-print-note').hidden;"
        "window.dispatchEvent(new Event('afterprint'));"
        "return [n, note, document.querySelectorAll('#ch tbody tr[data-s]').length];")
    check(printed == [min(len(want), 5000), len(want) <= 5000, before],
          'a print holds %r lines of the section (a note hidden, then lines), of %d ears, %d before' % (
              printed, len(want), before))

    # An ear that changed: its trend, and a visit's recording in the pane.
    lines = driver.find_elements(By.CSS_SELECTOR, '#ch tbody tr[data-s]')
    if lines and want:
        driver.execute_script("document.getElementById('ch-list').scrollTop = 0;"
                              "arguments[0].scrollIntoView({block: 'center'})", lines[0])
        lines[0].find_element(By.CSS_SELECTOR, 'td').click()
        ch.check_trend(ch.trend(driver), want[0], 'level', '%s %s' % (want[0]['subject'], want[0]['ear']))
        driver.save_screenshot(shots + '-archive-trend.png')
        buttons = driver.find_elements(By.CSS_SELECTOR, '#ch tr.trend ol.visits button')
        if buttons:
            buttons[-1].click()
            last = want[0]['recs'][-1][0]['file']
            p = pane(driver)
            check(p['open'] and p['name'] == last, 'a visit opens %r, want %r' % (p['name'], last))
            check(p['text'] == recs[files.index(last)]['pane'], 'the visit\'s pane is not its band table')
    quiet(driver)


def rounding_run(driver, script):
    """The page's own rounding of a figure (its function figureText, taken
    from the script) against C's "%.1f" of the float as Python's printf
    gives it: ties to the even tenth (x.25, x.75), a negative figure that
    rounds to zero as -0.0, the largest floats, infinities, NaN a dash."""
    import math
    import random
    import struct
    with open(script, encoding='utf-8') as f:
        text = f.read()
    start = text.index('  function figureText(v) {')
    body = text[start:text.index('\n  }\n', start) + 4]
    rng = random.Random(7)
    values = [k / 4 for k in range(-800, 801)] + [k / 20 for k in range(-200, 201)]
    values += [-0.04, -0.0, 0.0, 0.05, -0.05, 0.95, 1e-45, -1e-45, 3.4028234663852886e38, -3.4028234663852886e38,
               2.5e15, 9.5e15, 1.2345e20]
    values += [rng.uniform(-120, 120) for _ in range(3000)] + [rng.uniform(-1e6, 1e6) for _ in range(500)]
    floats = [struct.unpack('f', struct.pack('f', v))[0] for v in values]
    got = driver.execute_script(
        "var DASH = '\\u2013';\n" + body + "\nreturn arguments[0].map(function (v) { return figureText(v); })"
        ".concat([figureText(Infinity), figureText(-Infinity), figureText(NaN)]);", floats)
    want = ['%.1f' % v for v in floats] + ['inf', '-inf', DASH]
    bad = [(v, g, w) for v, g, w in zip(floats + [math.inf, -math.inf, math.nan], got, want) if g != w]
    check(not bad, 'the script rounds %d figures unlike the report: %r' % (len(bad), bad[:10]))


def at_every_size(js, sizes, run):
    """run(driver, size) for each size (WxH), each in a browser of its own
    and all at once, each in a process forked for it. Prints what each
    printed and then their failures, each with its size before it, in the
    order of the sizes; returns the exit status: 77 where no browser
    starts, 1 on a failure."""
    children = []
    for size in sizes:
        r, w = os.pipe()
        sys.stdout.flush()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            sys.stdout = io.StringIO()
            status = 0
            try:
                profile = tempfile.mkdtemp(prefix='tarvex-chromium-')
                try:
                    driver = start(js, profile, size)
                    try:
                        run(driver, size)
                    finally:
                        driver.quit()
                finally:
                    shutil.rmtree(profile, ignore_errors=True)
            except SystemExit as e:
                status = e.code or 0
            except BaseException:
                failures.append(traceback.format_exc())
                status = 1
            at = '%dx%d' % size
            with os.fdopen(w, 'w') as f:
                json.dump({'status': status, 'out': sys.stdout.getvalue(),
                           'failures': ['%s: %s' % (at, x) for x in failures]}, f)
            os._exit(0)
        os.close(w)
        children.append((pid, r))
    results = []
    for pid, r in children:
        with os.fdopen(r) as f:
            text = f.read()
        os.waitpid(pid, 0)
        results.append(json.loads(text) if text else {'status': 1, 'out': '', 'failures': ['a browser run died']})
    skipped = [x for x in results if x['status'] == SKIP]
    for x in skipped[:1] if skipped else results:
        sys.stdout.write(x['out'])
    for x in results:
        for f in x['failures']:
            print(f, file=sys.stderr)
    if skipped:
        return SKIP
    return 1 if any(x['status'] != 0 or x['failures'] for x in results) else 0


def main():
    mode, page, csv_path, sizes = sys.argv[1:5]
    sizes = [tuple(int(v) for v in size.split('x')) for size in sizes.split(',')]

    def run(driver, size):
        if mode == 'js':
            js_run(driver, page, csv_path, size, sys.argv[5] + '-%dx%d' % size)
        elif mode == 'fits':
            fits_run(driver, page, csv_path, size)
        elif mode == 'sticky':
            sticky_run(driver, page, csv_path, size)
        elif mode == 'groups':
            groups_run(driver, page, csv_path)
        elif mode == 'nofig':
            nofig_run(driver, page, csv_path)
        elif mode == 'rounding':
            rounding_run(driver, page)
        elif mode == 'archive':
            archive_run(driver, page, csv_path, sys.argv[5], size, sys.argv[6] + '-%dx%d' % size)
        elif mode == 'shot':
            open_page(driver, page)
            driver.find_element(By.CSS_SELECTOR, '#t tbody tr td:nth-child(2)').click()
            wait_loaded(driver)
            driver.save_screenshot(sys.argv[5])
        else:
            nojs_run(driver, page, csv_path)

    return at_every_size(mode != 'nojs', sizes, run)


if __name__ == '__main__':
    sys.exit(main())
