"""The review page's section "Changes since baseline" in headless Chromium
(through browser.py's driver), against the run's table of changes
(--changes) and its CSV table.

    changes.py js PAGE CHANGES CSV SIZES SHOTS   the section's work (below)
    changes.py nojs PAGE CHANGES CSV SIZES       the section without JavaScript
    changes.py dates PAGE CHANGES CSV SIZES      the date column's sort

js: no console error and no request beyond file:, data: and blob:; the
page fits the window sideways; the lines are the series of more than one
visit, the ears that changed first (check_changes.py's order), each one
the script drew from the noscript's text the page's own static line, cell
by cell (and no element made of the noscript's lines); "only ears that
changed" shows those alone, and all again; an ear opened by a click
draws its trend: a line per band through its visits' levels, a point per
visit and band measured (the flagged ones marked as the table flags them:
lost, drop, rise), the baseline and each flagged visit marked; as changes,
every band starts at 0 at the baseline and the last points stand where
change_db puts them; one band's limit is drawn around the baseline (its
level, or no change) from minus to plus its change_limit_db at each
recording, at first the first band flagged, then the band whose button is
pressed, and its flagged points lie outside it; each band's label stands
in the plot, beside its line's end or led to it, none over another; the
trend's heading is never under the list's sticky headings, the list
scrolled or not; while an ear is open its record (the page's print) is
made and hidden on the screen, a part per recording, and it goes when
the ear closes; a visit's button opens its recording in the pane, with
its figure; Escape closes the pane, then the trend, and the focus is back
on the ear's line; the keyboard alone (Tab to a line, its focus shown,
Enter) opens a trend and Escape closes it; the third-octave ear's and the
ear that rose draw theirs alike; the subject filter shows the subject's
recordings. Screenshots SHOTS-WxH-changes.png, SHOTS-WxH-trend.png,
SHOTS-WxH-third.png and SHOTS-WxH-rise.png are kept.

nojs: the section and its static lines (those in its noscript, as the
page holds them) are shown, the script's table and the filter are not.

dates: the table of recordings sorted by its date column gives the order
of the days the dates name (read as the table of changes has them: a
recording it does not follow for want of a date last), then reversed (the
undated still last).

Exit status 77 when no browser can be started here.
"""
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
import browser  # noqa: E402  (ends with status 77 without selenium)
from browser import at_every_size, check, open_page, pane, quiet, wait_loaded  # noqa: E402
from check_changes import others_of, series_of  # noqa: E402
from common import f32, read_csv  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

LINES = "return Array.from(document.querySelectorAll('#ch tbody tr[data-s]'))"


def static_lines(page):
    """Each line of the section's static table (in its noscript) as the
    page holds it: its cells' texts, by html5lib."""
    import html5lib
    with open(page, 'rb') as f:
        doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=True).parse(f.read())
    ns = '{http://www.w3.org/1999/xhtml}'
    return [[''.join(c.itertext()) for c in tr if c.tag in (ns + 'th', ns + 'td')]
            for tr in doc.findall('.//%snoscript/%stable/%stbody/%str' % (ns, ns, ns, ns))]


def shown_lines(driver):
    return driver.execute_script(LINES + ".map(r => [r.cells[0].textContent, r.cells[1].textContent]);")


def trend(driver):
    """What the open trend draws: per band its path, its points' (x, y,
    classes), its label's box and its leader; the limit drawn (its band
    and its shaded path); the visits' marks; None when no trend is open."""
    return driver.execute_script(
        "var t = document.querySelector('#ch tr.trend'); if (!t) return null;"
        "var svg = t.querySelector('svg.trend-plot');"
        "function box(e) { var b = e.getBBox(); return [b.x, b.y, b.x + b.width, b.y + b.height]; }"
        "var lim = svg.querySelector('g.limit');"
        "return {bands: Array.from(svg.querySelectorAll('g.band')).map(g => ({"
        "  d: g.querySelector('path.line').getAttribute('d'),"
        "  label: g.querySelector('text.bl') && box(g.querySelector('text.bl')),"
        "  lead: g.querySelector('path.lead') && g.querySelector('path.lead').getAttribute('d'),"
        "  pts: Array.from(g.querySelectorAll('circle')).map(c => [Number(c.getAttribute('cx')),"
        "    Number(c.getAttribute('cy')), c.getAttribute('class'), Number(c.dataset.v)])})),"
        " size: [Number(svg.getAttribute('width')), Number(svg.getAttribute('height'))],"
        " limit: lim && {k: Number(lim.dataset.k), d: lim.querySelector('path.area').getAttribute('d')},"
        " pressed: Array.from(t.querySelectorAll('.limits button[aria-pressed=true]')).map(b => Number(b.dataset.k)),"
        " marks: Array.from(svg.querySelectorAll('text.vl')).map(e => e.textContent),"
        " ticks: Array.from(svg.querySelectorAll('text.yl')).map(e => [Number(e.textContent),"
        "   Number(e.getAttribute('y')) - 4]),"
        " buttons: Array.from(t.querySelectorAll('ol.visits button')).map(b => b.textContent),"
        " others: Array.from(t.querySelectorAll('.others button')).map(b => b.textContent.split(': ').pop()),"
        " open: document.querySelector('#ch tr.open') !== null};")


def y_of(t):
    """The plot's value at a y coordinate, from its tick labels."""
    (v0, y0), (v1, y1) = t['ticks'][0], t['ticks'][-1]
    return lambda y: v0 + (y - y0) * (v1 - v0) / (y1 - y0)


def points_of(d):
    """The points of a path of M, L and Z commands."""
    return [tuple(float(v) for v in p.split()) for p in d.replace('Z', '').replace('M', 'L').split('L') if p.strip()]


def first_flagged(visits):
    """The band whose limit a trend draws first: the first band flagged at
    the first recording flagged after the baseline, else ALL."""
    for v in visits[1:]:
        for k, b in enumerate(v):
            if b['flag'] in ('lost', 'drop', 'rise'):
                return k
    return 0


def check_limit(t, s, mode, name, k):
    """Band k's limit drawn around the baseline (its level, or no change):
    at each recording with a limit, from minus to plus change_limit_db; its
    points flagged as the table flags them lie outside it."""
    visits = s['recs']
    check(t['limit'] is not None and t['limit']['k'] == k and t['pressed'] == [k],
          '%s: the limit of band %d is not drawn: %r' % (name, k, t['limit'] and t['limit']['k']))
    if t['limit'] is None:
        return
    value = y_of(t)
    pts = points_of(t['limit']['d'])
    have = [v for v in range(len(visits)) if visits[v][k]['change_limit_db'] != '']
    check(len(pts) == 2 * len(have), '%s band %d: limit of %d points, %d recordings with a limit' % (
        name, k, len(pts), len(have)))
    at = 0.0 if mode == 'change' else f32(visits[0][k]['apb_db'])
    upper, lower = pts[:len(have)], list(reversed(pts[len(have):]))
    for v, up, lo in zip(have, upper, lower):
        lim = f32(visits[v][k]['change_limit_db'])
        check(abs(value(up[1]) - (at + lim)) < 0.15 and abs(value(lo[1]) - (at - lim)) < 0.15 and up[0] == lo[0],
              '%s band %d visit %d: limit drawn from %.2f to %.2f, table %s' % (
                  name, k, v + 1, value(lo[1]), value(up[1]), visits[v][k]['change_limit_db']))
    band = t['bands'][k]
    for p in band['pts']:
        r = visits[p[3]][k]
        if r['flag'] in ('lost', 'drop', 'rise') and r['change_limit_db'] != '':
            check(abs(value(p[1]) - at) >= f32(r['change_limit_db']) - 0.15,
                  '%s band %d visit %d: flagged %s inside its limit' % (name, k, p[3] + 1, r['flag']))


def check_labels(t, name):
    """Each band's label beside the end of its line (or led to it), inside
    the plot, none over another."""
    w, h = t['size']
    boxes = []
    for k, band in enumerate(t['bands']):
        if band['label'] is None:
            continue
        x0, y0, x1, y1 = band['label']
        check(x0 >= 0 and y0 >= 0 and x1 <= w and y1 <= h, '%s band %d: label %r clipped by %r' % (
            name, k, band['label'], t['size']))
        end = points_of(band['d'])[-1]
        mid = (y0 + y1) / 2
        if band['lead'] is None:
            check(abs(mid - end[1]) < 7 and 0 <= x0 - end[0] < 40, '%s band %d: label at %r, its line ends at %r' % (
                name, k, band['label'], end))
        else:
            a, b = points_of(band['lead'])[0], points_of(band['lead'])[-1]
            check(abs(a[1] - end[1]) < 0.5 and 0 <= a[0] - end[0] < 10 and abs(b[1] - mid) < 7 and 0 <= x0 - b[0] < 10,
                  '%s band %d: leader %r from %r to the label %r' % (name, k, band['lead'], end, band['label']))
        for o in boxes:
            check(x1 <= o[0] + 0.5 or o[2] <= x0 + 0.5 or y1 <= o[1] + 0.5 or o[3] <= y0 + 0.5,
                  '%s band %d: label %r over another %r' % (name, k, band['label'], o))
        boxes.append(band['label'])


def check_trend(t, s, mode, name, focus=None):
    visits = s['recs']  # a point per recording, a mark per visit (date)
    check(t is not None and t['open'], '%s: no trend open' % name)
    if t is None:
        return
    check(len(t['bands']) == len(visits[0]), '%s: %d bands drawn, %d in the table' % (name, len(t['bands']),
                                                                                     len(visits[0])))
    value = y_of(t)
    for k, band in enumerate(t['bands']):
        measured = [v for v in range(len(visits)) if visits[v][k]['apb_db'] != '']
        check([p[3] for p in band['pts']] == measured, '%s band %d: points of visits %r, measured %r' % (
            name, k, [p[3] for p in band['pts']], measured))
        check(band['d'].count('M') + band['d'].count('L') == len(measured), '%s band %d: path %r' % (name, k, band['d']))
        for p in band['pts']:
            flag = visits[p[3]][k]['flag']
            want = 'pt' + (' ' + flag if flag in ('lost', 'drop', 'rise') else '')
            check(p[2] == want, '%s band %d visit %d: point %r, flag %r' % (name, k, p[3] + 1, p[2], flag))
            field = visits[p[3]][k]['apb_db' if mode == 'level' else 'change_db']
            check(abs(value(p[1]) - f32(float(field))) < 0.15,
                  '%s band %d visit %d: drawn at %.2f, table %s' % (name, k, p[3] + 1, value(p[1]), field))
        if measured:
            # Along the days: the baseline at the left, the last visit at
            # the right.
            xs = [p[0] for p in band['pts']]
            check(xs == sorted(xs), '%s band %d: points not in the order of the days' % (name, k))
    # The baseline, and each visit that lost a band (else dropped one, else
    # rose): the recordings of one date together.
    dates = {}
    for v in visits:
        dates.setdefault(v[0]['visit'], []).extend(b['flag'] for b in v)
    want = ['baseline'] + [next(f for f in ('lost', 'drop', 'rise') if f in flags)
                           for d, flags in dates.items()
                           if d != '1' and any(f in flags for f in ('lost', 'drop', 'rise'))]
    check(t['marks'] == want, '%s: visits marked %r, table %r' % (name, t['marks'], want))
    check(len(t['buttons']) == len(visits) and
          all(b.startswith('visit %s, ' % v[0]['visit']) and b.endswith(': ' + v[0]['file'])
              for b, v in zip(t['buttons'], visits)),
          '%s: visit buttons %r' % (name, t['buttons']))
    others = [o for o in t['others']]
    check(others == [o for o in s.get('others', [])], '%s: other groups %r, want %r' % (name, others,
                                                                                        s.get('others', [])))
    check_limit(t, s, mode, name, first_flagged(visits) if focus is None else focus)
    check_labels(t, name)


def check_head(driver, name):
    """The trend's heading below the list's sticky headings, and still
    there with the list scrolled down into the trend."""
    for scroll in (0, 120):
        driver.execute_script("document.getElementById('ch-list').scrollTop += arguments[0]", scroll)
        got = driver.execute_script(
            "var h = document.querySelector('#ch tr.trend .trend-head').getBoundingClientRect();"
            "var t = document.querySelector('#ch thead').getBoundingClientRect();"
            "var l = document.getElementById('ch-list').getBoundingClientRect();"
            "var r = document.querySelector('#ch tr.trend').getBoundingClientRect();"
            "return [h.top, h.bottom, t.bottom, l.bottom, r.bottom];")
        head_top, head_bottom, headings, bottom, trend_bottom = got
        if trend_bottom - 40 < headings:
            continue  # the trend scrolled out of the list
        check(head_top >= headings - 0.5 and head_bottom <= bottom,
              '%s: the trend\'s heading at %.1f to %.1f, the headings end at %.1f (list scrolled by %d)' % (
                  name, head_top, head_bottom, headings, scroll))


def check_record(driver, s, name):
    """The ear's record, made while it is open and hidden on the screen:
    its ear, a part per recording (its file, then level, change, limit
    and flag), the rules in force."""
    got = driver.execute_script(
        "var r = document.getElementById('ch-record'); if (!r) return null;"
        "return [document.documentElement.classList.contains('ch-record'), getComputedStyle(r).display,"
        " r.querySelector('h1').textContent,"
        " Array.from(r.querySelectorAll('table.rec-visits tbody')).map(b => Array.from(b.rows).map("
        "   tr => (tr.querySelector('th') || tr.cells[0]).textContent)),"
        " r.textContent.indexOf('the larger of the shift') >= 0]")
    check(got is not None, '%s: no record' % name)
    if got is None:
        return
    check(got[:3] == [True, 'none', '%s: %s ear' % (s['subject'], s['ear'])], '%s: record %r' % (name, got[:3]))
    check(got[3] == [[r[0]['file'], 'level', 'change', 'limit', 'flag'] for r in s['recs']],
          '%s: the record\'s recordings %r' % (name, got[3]))
    check(got[4], '%s: the record does not state the rules' % name)


def js_run(driver, page, changes, csv_path, size, shots):
    want, table = series_of(changes)
    files, by_file = read_csv(csv_path)
    for s in want:
        s['others'] = others_of(s, table, files)
    driver.get('about:blank')
    driver.get_log('performance')
    driver.get_log('browser')
    open_page(driver, page)
    fit = driver.execute_script(
        "var l = document.getElementById('ch-list');"
        "return [document.scrollingElement.scrollWidth, innerWidth, l.scrollWidth, l.clientWidth];")
    check(fit[0] <= fit[1], 'the page scrolls sideways: %d > %d' % (fit[0], fit[1]))
    check(fit[2] <= fit[3], 'the section scrolls sideways: %d > %d' % (fit[2], fit[3]))
    order = [[s['subject'], s['ear']] for s in want]
    check(shown_lines(driver) == order, 'lines %r, table of changes %r' % (shown_lines(driver), order))
    # Each line the script drew from the noscript's text is the page's own.
    drawn = driver.execute_script(LINES + ".map(r => Array.from(r.cells).map(c => c.textContent));")
    check(drawn == static_lines(page), 'the lines drawn %r, the page\'s %r' % (drawn[:2], static_lines(page)[:2]))
    check(not driver.find_elements(By.CSS_SELECTOR, '#changes noscript *'), 'the noscript\'s lines are elements')
    changed = [[s['subject'], s['ear']] for s in want if s['rank'] < 4]
    check(changed and order[:len(changed)] == changed, 'the ears that changed are not first: %r' % order)
    driver.execute_script("document.getElementById('changes').scrollIntoView()")
    driver.save_screenshot(shots + '-changes.png')

    # Only the ears that changed, then all of them.
    box = driver.find_element(By.ID, 'f-changed')
    box.click()
    check(shown_lines(driver) == changed, 'only ears that changed: %r, table %r' % (shown_lines(driver), changed))
    check(driver.find_element(By.ID, 'ch-shown').text == '%d of %d shown' % (len(changed), len(want)),
          'count of ears shown %r' % driver.find_element(By.ID, 'ch-shown').text)
    box.click()
    check(shown_lines(driver) == order, 'every ear again: %r' % shown_lines(driver))

    # The first ear that changed, opened by a click: its levels, then its
    # changes.
    lines = driver.find_elements(By.CSS_SELECTOR, '#ch tbody tr[data-s]')
    lines[0].find_element(By.CSS_SELECTOR, 'td').click()
    name = '%s %s' % tuple(order[0])
    check_trend(trend(driver), want[0], 'level', name)
    driver.find_element(By.CSS_SELECTOR, '#ch tr.trend input[value="change"]').click()
    t = trend(driver)
    check_trend(t, want[0], 'change', name + ' (changes)')
    # Another band's limit, from its button; the changes keep it.
    other = 1 if first_flagged(want[0]['recs']) != 1 else 2
    driver.find_element(By.CSS_SELECTOR, '#ch tr.trend .limits button[data-k="%d"]' % other).click()
    check_trend(trend(driver), want[0], 'change', name + ' (band %d)' % other, other)
    # As a user sees it: the page at the section, the list scrolled as the
    # page scrolled it to show the ear opened.
    driver.execute_script("document.getElementById('changes').scrollIntoView()")
    driver.save_screenshot(shots + '-trend.png')
    check_head(driver, name)
    check_record(driver, want[0], name)

    # The ear's recording in another group, named beside its trend, in the
    # pane; Escape closes the pane alone.
    for other in want[0]['others'][:1]:
        driver.find_element(By.CSS_SELECTOR, '#ch tr.trend .others button').click()
        p = wait_loaded(driver)
        check(p['open'] and p['name'] == other, 'another group\'s recording opens %r, want %r' % (p['name'], other))
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        check(not pane(driver)['open'] and trend(driver) is not None, 'Escape after another group\'s recording')

    # A visit's recording in the pane; Escape closes the pane, then the
    # trend, and the focus is on the ear's line.
    last = want[0]['recs'][-1][0]['file']
    buttons = driver.find_elements(By.CSS_SELECTOR, '#ch tr.trend ol.visits button')
    buttons[-1].click()
    p = wait_loaded(driver)
    check(p['open'] and p['name'] == last, 'a visit opens %r in the pane, want %r' % (p['name'], last))
    check(p['loaded'], 'the figure of %r is not loaded' % last)
    body = driver.find_element(By.TAG_NAME, 'body')
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()
    check(not pane(driver)['open'], 'Escape does not close the pane')
    check(trend(driver) is not None, 'the first Escape closed the trend with the pane')
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()
    check(trend(driver) is None, 'the second Escape does not close the trend')
    focused = driver.execute_script("var a = document.activeElement; return a.matches('#ch tr[data-s]') ?"
                                    " [a.cells[0].textContent, a.cells[1].textContent] : null;")
    check(focused == order[0], 'after Escape the focus is on %r, not the ear %r' % (focused, order[0]))

    # The keyboard alone: Tab from the top reaches an ear's line, with its
    # focus shown; Enter opens its trend, Escape closes it.
    driver.find_element(By.TAG_NAME, 'h1').click()
    reached = None
    for _ in range(40):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        reached = driver.execute_script(
            "var a = document.activeElement; if (!a.matches('#ch tr[data-s]')) return null;"
            "var s = getComputedStyle(a); return [a.cells[0].textContent, a.cells[1].textContent, s.outlineStyle];")
        if reached:
            break
    check(reached is not None and reached[:2] == order[0], 'Tab reaches %r first, not %r' % (reached, order[0]))
    if reached:
        check(reached[2] != 'none', 'an ear in focus shows no focus')
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        check_trend(trend(driver), want[0], 'change', name + ' (from the keyboard)')
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        check(trend(driver) is None, 'Escape does not close a trend opened from the keyboard')
    # Another ear opens in place of the first.
    if len(lines) > 1:
        lines[1].find_element(By.CSS_SELECTOR, 'td').click()
        check(driver.execute_script("return document.querySelectorAll('#ch tr.trend').length") == 1,
              'two trends open at once')
        check_trend(trend(driver), want[1], 'change', '%s %s' % tuple(order[1]))
        lines[1].find_element(By.CSS_SELECTOR, 'td').click()
        check(trend(driver) is None, 'a second click does not close the trend')

    # The third-octave ear and the ear that rose: their trends, their
    # labels, their limits, as a user sees them.
    for s, what in ((next(x for x in want if x['key'][0] == 'third-octave'), 'third'),
                    (next(x for x in want if x['rank'] == 3), 'rise')):
        at = want.index(s)
        lines[at].find_element(By.CSS_SELECTOR, 'td').click()
        name = '%s %s' % (s['subject'], s['ear'])
        check_trend(trend(driver), s, 'change', name)
        driver.execute_script("document.getElementById('changes').scrollIntoView()")
        driver.save_screenshot(shots + '-%s.png' % what)
        check_head(driver, name)
        check_record(driver, s, name)
        lines[at].find_element(By.CSS_SELECTOR, 'td').click()
        check(trend(driver) is None and not driver.execute_script(
            "return document.documentElement.classList.contains('ch-record') || !!document.getElementById('ch-record')"),
              '%s: closed, the record stays' % name)

    # The subject filter of the recordings' table.
    subject = want[0]['subject']
    field = driver.find_element(By.ID, 'f-subject')
    field.send_keys(subject.upper())
    got = browser.shown_files(driver)
    exp = [f for f in files if any(r['file'] == f and r['subject'] == subject for r in table)]
    check(got == exp, 'subject %r: recordings %r, table of changes %r' % (subject, got, exp))
    field.clear()
    field.send_keys(' ')
    field.send_keys(Keys.BACKSPACE)
    check(len(browser.shown_files(driver)) == len(files), 'the subject filter cleared hides recordings')

    quiet(driver)


def nojs_run(driver, page, changes):
    """Without the script: the section's static lines (in its noscript),
    every ear's, shown as the page has them; the script's table and the
    filter are not."""
    want, _ = series_of(changes)
    open_page(driver, page)
    section = driver.find_element(By.ID, 'changes')
    check(section.is_displayed(), 'the section is not shown')
    lines = driver.find_elements(By.CSS_SELECTOR, '#ch-static tbody tr[data-s]')
    check(len(lines) == len(want) and all(r.is_displayed() for r in lines), 'not every ear is shown')
    got = driver.execute_script("return Array.from(document.querySelectorAll('#ch-static tbody tr[data-s]'))"
                                ".map(r => Array.from(r.cells).map(c => c.textContent))")
    check(got == static_lines(page), 'the lines without the script are not the page\'s: %r' % got[:2])
    check(not driver.find_element(By.ID, 'ch').is_displayed(), 'the script\'s table is shown without script')
    check(not driver.find_element(By.ID, 'ch-controls').is_displayed(), 'the filter is shown without script')


def dates_run(driver, page, changes, csv_path):
    files, _ = read_csv(csv_path)
    _, table = series_of(changes)
    day = {}
    for r in table:
        if r['visit'] != '':
            base = next(b for b in table if b['file'] == r['baseline_file'])
            day[r['file']] = (base['file'], int(r['days']))
    open_page(driver, page)
    th = driver.execute_script("return document.querySelector('#t thead th[data-kind=\"date\"]')")
    # The days of the files, each against one baseline's: the study's dates
    # of one series compare; across series the test's files share a
    # baseline's day (the caller makes them so).
    dated = [f for f in files if f in day]
    undated = [f for f in files if f not in day]
    for descending in (False, True):
        th.click()
        got = browser.shown_files(driver)
        exp = sorted(dated, key=lambda f: day[f][1], reverse=descending) + undated
        check(got == exp, 'sorted by date %s: %r, want %r' % ('down' if descending else 'up', got, exp))


def main():
    mode, page, changes, csv_path, sizes = sys.argv[1:6]
    sizes = [tuple(int(v) for v in size.split('x')) for size in sizes.split(',')]

    def run(driver, size):
        if mode == 'js':
            js_run(driver, page, changes, csv_path, size, sys.argv[6] + '-%dx%d' % size)
        elif mode == 'dates':
            dates_run(driver, page, changes, csv_path)
        else:
            nojs_run(driver, page, changes)

    return at_every_size(mode != 'nojs', sizes, run)


if __name__ == '__main__':
    sys.exit(main())
