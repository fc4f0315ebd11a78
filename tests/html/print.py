"""The review page printed by headless Chromium (its print to PDF, through
Selenium's print_page), on A4 (21.0 x 29.7 cm) and Letter (21.59 x
27.94 cm) with 1 cm margins, nothing shrunk to fit and no background
graphics asked for, as a user's browser prints by default; the PDF read
back by poppler's pdftotext and its pages drawn by pdftoppm.

    print.py PAGE CHANGES CSV SIZE SHOTS

The page printed with no ear open: the section whole, every line of it
(one chip of ALL each; its subject, its flags and its course: the last
column is not cut) and every row of the table of recordings (one rate
figure each), not only the lines the script drew and the rows the scroll
boxes show on the screen.

An ear open (the first line, and the line of a third-octave ear): the page
prints its record alone, the pane and the rest of the page left out: its
subject and ear, its group and course, the rules in force as the section
states them (with --retest-sd=study, the retest SDs of its own band table
alone), the trend, the table of visits (its headings: visit, date,
day and every band's label; per recording its file, then its visit, date
and day beside its bands' level, change and limit rounded as the report
rounds the table of changes' apb_db, change_db and change_limit_db, and
its flags) and each visit's figure with its caption (the figure's own
texts in the PDF: one "Responses A and B" per figure). Nothing is cut at
the right: every word of every page lies within the page's margins
(pdftotext -bbox), and the right margin of every page drawn at 60 dpi is
blank. The PDFs and the pages drawn, SHOTS-record-WHAT-PAPER.pdf and
SHOTS-record-WHAT-PAPER-N.png (and SHOTS-page-a4), are kept to be looked
at.

Exit status 77 when no browser can be started here, or pdftotext,
pdftoppm or PIL are missing.
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # nothing written into the source tree
import browser  # noqa: E402  (ends with status 77 without selenium)
from browser import at_every_size, check, open_page, quiet  # noqa: E402
from check_changes import flags_text, rise_text, series_of  # noqa: E402
from common import DASH, f32, page_data, read_csv  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

try:
    from PIL import Image
    from selenium.webdriver.common.print_page_options import PrintOptions
except ImportError as e:
    print('no PIL or no print in this Selenium: %s' % e)
    sys.exit(browser.SKIP)
for tool in ('pdftotext', 'pdftoppm'):
    if shutil.which(tool) is None:
        print('no %s (poppler-utils) installed' % tool)
        sys.exit(browser.SKIP)

PAPERS = (('a4', 21.0, 29.7), ('letter', 21.59, 27.94))
MARGIN = 1.0  # cm, on every side
PT_PER_CM = 72 / 2.54
DPI = 60


def print_pdf(driver, paper, path):
    """The page printed on paper (name, width, height in cm) into path."""
    o = PrintOptions()
    o.page_width, o.page_height = paper[1], paper[2]
    o.margin_top = o.margin_bottom = o.margin_left = o.margin_right = MARGIN
    o.shrink_to_fit = False
    o.background = False
    with open(path, 'wb') as f:
        f.write(base64.b64decode(driver.print_page(o)))


def pdf_text(path, layout):
    """The PDF's text, as pdftotext lays out its lines (a table's rows) or
    in its reading order (the blocks of a cell together), and as one line of
    words."""
    args = ['pdftotext'] + (['-layout'] if layout else []) + [path, '-']
    text = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return text, ' '.join(text.split())


def check_words_inside(path, name):
    """Every word of every page within the page's margins."""
    xml = subprocess.run(['pdftotext', '-bbox', path, '-'], check=True, capture_output=True, text=True).stdout
    ns = '{http://www.w3.org/1999/xhtml}'
    root = ET.fromstring(xml)
    edge = MARGIN * PT_PER_CM - 1
    for n, page in enumerate(root.iter(ns + 'page')):
        width = float(page.get('width'))
        for w in page.iter(ns + 'word'):
            x0, x1 = float(w.get('xMin')), float(w.get('xMax'))
            check(x0 >= edge and x1 <= width - edge, '%s page %d: %r from %.1f to %.1f pt, the page %.1f pt wide' % (
                name, n + 1, w.text, x0, x1, width))


def check_pages_drawn(path, prefix, paper, name):
    """The pages drawn; the margin at the right of each one blank (and at
    the left, where nothing is drawn either)."""
    for old in os.listdir(os.path.dirname(prefix) or '.'):
        if old.startswith(os.path.basename(prefix) + '-') and old.endswith('.png'):
            os.remove(os.path.join(os.path.dirname(prefix) or '.', old))
    subprocess.run(['pdftoppm', '-r', str(DPI), '-png', path, prefix], check=True)
    pages = sorted(f for f in os.listdir(os.path.dirname(prefix) or '.')
                   if f.startswith(os.path.basename(prefix) + '-') and f.endswith('.png'))
    check(pages, '%s: no page drawn' % name)
    for f in pages:
        img = Image.open(os.path.join(os.path.dirname(prefix) or '.', f)).convert('L')
        w, h = img.size
        strip = int(round(MARGIN * 0.8 / paper[1] * w))
        for x0, x1 in ((w - strip, w), (0, strip)):
            lo, _ = img.crop((x0, 0, x1, h)).getextrema()
            check(lo >= 245, '%s %s: drawn in the margin (columns %d to %d, darkest %d)' % (name, f, x0, x1, lo))


def record_texts(s):
    """What the record of series s must print, each as a run of words: the
    table of visits' heading, per recording its file, then its visit, date
    and day with its levels, its changes, its limits and its flags."""
    bands = [b['band'] for b in s['recs'][0]]
    want = ['visit date day ' + ' '.join(bands)]

    def rounded(text):
        return DASH if text == '' else '%.1f' % f32(text)

    for rec in s['recs']:
        first = rec[0]
        lead = ' '.join([first['visit'], first['date'], first['days']]) + ' '
        want.append(first['file'])
        want.append(lead + 'level ' + ' '.join(rounded(b['apb_db']) for b in rec))
        want.append('change ' + ' '.join(rounded(b['change_db']) for b in rec))
        want.append('limit ' + ' '.join(rounded(b['change_limit_db']) for b in rec))
        flags = [b['flag'] for b in rec if b['flag'] in ('lost', 'drop', 'rise')]
        if flags:
            want.append('flag ' + ' '.join(flags))
    return want


def record_run(driver, s, rules, retest, figures, shots, what):
    name = '%s %s' % (s['subject'], s['ear'])
    lines = driver.find_elements(By.CSS_SELECTOR, '#ch tbody tr[data-s]')
    at = driver.execute_script(
        "return Array.from(document.querySelectorAll('#ch tbody tr[data-s]'))"
        ".map(r => [r.cells[0].textContent, r.cells[1].textContent])").index([s['subject'], s['ear']])
    lines[at].find_element(By.CSS_SELECTOR, 'td').click()
    # The figures loaded (as they are by the time a user prints).
    for _ in range(200):
        if driver.execute_script("return Array.from(document.querySelectorAll('#ch-record img'))"
                                 ".every(i => i.complete && i.naturalWidth > 0)"):
            break
        time.sleep(0.05)
    for paper in PAPERS:
        pdf = '%s-record-%s-%s.pdf' % (shots, what, paper[0])
        print_pdf(driver, paper, pdf)
        label = '%s on %s' % (name, paper[0])
        text, words = pdf_text(pdf, True)
        for part in ['%s: %s ear' % (s['subject'], s['ear']), rules] + record_texts(s):
            check(part in words, '%s: the record does not print %r' % (label, part))
        # The retest SDs of its own band table, not of another.
        for table, heading in retest:
            check((heading in words) == (table == s['key'][0]), '%s: the retest SDs of the %s bands %s' % (
                label, table, 'missing' if table == s['key'][0] else 'printed'))
        for rec in s['recs']:
            first = rec[0]
            if first['file'] in figures:
                caption = 'visit %s, %s, day %s: %s' % (first['visit'], first['date'], first['days'], first['file'])
                check(caption in words, '%s: no figure captioned %r' % (label, caption))
        drawn = words.count('Responses A and B')
        want = sum(1 for rec in s['recs'] if rec[0]['file'] in figures)
        check(drawn == want, '%s: %d figures printed, %d visits with one' % (label, drawn, want))
        check('Recordings' not in text.split() and 'Summary' not in text.split(),
              '%s: the page prints beside the record' % label)
        check_words_inside(pdf, label)
        check_pages_drawn(pdf, pdf[:-4], paper, label)
    lines[at].find_element(By.CSS_SELECTOR, 'td').click()


def page_run(driver, want, files, shots):
    """The page printed with no ear open: every line of the section, whole,
    and every row of the table of recordings."""
    pdf = shots + '-page-a4.pdf'
    print_pdf(driver, PAPERS[0], pdf)
    text, words = pdf_text(pdf, False)
    for s in want:
        last = s['recs'][-1]
        for part in [s['subject'], flags_text(last), rise_text(last), s['course']]:
            check(part in words, 'the page does not print %r of %s %s' % (part, s['subject'], s['ear']))
    # A chip of ALL per line: "ALL -23.8 / 3.0".
    chips = len(re.findall(r'\bALL (?:-?\d+\.\d|%s) / (?:\d+\.\d|%s)' % (DASH, DASH), words))
    check(chips == len(want), 'the page prints %d lines of the section, the run has %d ears' % (chips, len(want)))
    rates = len(re.findall(r'(?<![\d.])25000(?![\d.])', text))
    check(rates == len(files), 'the page prints %d rows of recordings, the run has %d' % (rates, len(files)))
    check_pages_drawn(pdf, pdf[:-4], PAPERS[0], 'the page')


def run(driver, page, changes, csv_path, shots):
    want, _ = series_of(changes)
    files, _ = read_csv(csv_path)
    open_page(driver, page)
    driver.get_log('browser')
    # The recordings with a figure, as the page's description of the run
    # links them.
    with open(page, 'rb') as f:
        recs, _ = page_data(f.read())
    figures = set(r['name'] for r in recs if r['href'] is not None)
    rules = ' '.join(driver.execute_script("return document.getElementById('ch-rules').textContent").split())
    retest = driver.execute_script(
        "return Array.from(document.querySelectorAll('#ch-retest tbody')).map(b => [b.dataset.table,"
        " Array.from(b.rows[0].cells).map(c => c.textContent).join(' ')])")
    page_run(driver, want, files, shots)
    record_run(driver, want[0], rules, retest, figures, shots, 'first')
    third = [s for s in want if s['key'][0] == 'third-octave']
    check(third, 'no third-octave ear in the run')
    for s in third[:1]:
        record_run(driver, s, rules, retest, figures, shots, 'third')
    quiet(driver)


def main():
    page, changes, csv_path, size, shots = sys.argv[1:6]
    size = tuple(int(v) for v in size.split('x'))
    return at_every_size(True, [size], lambda driver, _: run(driver, page, changes, csv_path, shots))


if __name__ == '__main__':
    sys.exit(main())
