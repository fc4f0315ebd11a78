"""Checks a tarvex review page against the run's CSV table and text report.

    check_page.py PAGE CSV REPORT

The page must parse without a single error in html5lib's strict mode. Its
table must hold one row per recording of the CSV table, in the CSV's order,
each with the CSV's figures rounded as the report rounds them (one decimal;
empty where the CSV is empty or the band had no power), the band table of
the text report in the row's data-t, and a link that reaches a file.

Prints one line per row: "row NAME<TAB>POINTS<TAB>RATE<TAB>FIGURE", the
figure's path as the link resolves it; then "skipped NAME<TAB>REASON" per
item of the title's list, and "title TEXT". Exit status 1 with the reasons
on standard error when anything differs.
"""
import os
import sys
import urllib.parse

import html5lib

sys.dont_write_bytecode = True  # nothing written into the source tree
from common import f32, no_power, read_csv

NS = '{http://www.w3.org/1999/xhtml}'
errors = []


def rounded(text):
    return '' if text == '' else '%.1f' % f32(text)


def text_of(el):
    return ''.join(el.itertext())


def main():
    page_path, csv_path, report_path = sys.argv[1:4]
    with open(page_path, 'rb') as f:
        raw = f.read()
    try:
        doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=True).parse(raw)
    except Exception as e:  # html5lib raises ParseError on the first error
        print('strict HTML5 parse failed: %r' % (e,), file=sys.stderr)
        return 1

    files, by_file = read_csv(csv_path)

    # The report: each file's band table, from its header line to stim.
    blocks = {}
    with open(report_path, 'rb') as f:
        # The report prints the file's bytes as they are: those that are not
        # UTF-8 are read as Latin-1, as the CSV and the page have them.
        text = f.read().decode('utf-8', errors='surrogateescape')
        text = ''.join(chr(ord(c) - 0xdc00) if 0xdc80 <= ord(c) <= 0xdcff else c for c in text)
        name = None
        for line in text.split('\n'):
            if line.startswith('Data file: '):
                name = line[len('Data file: '):]
                blocks[name] = ''
            elif name is not None and line != '' and not line.startswith(('patient', 'ear:')):
                blocks[name] += line + '\n'
                if line.startswith('   stim:'):
                    name = None

    body = doc.find('.//%sbody' % NS)
    title = body.find('.//%sh1' % NS)
    print('title', text_of(title))
    for li in body.findall('.//%sul[@id="skipped"]/%sli' % (NS, NS)):
        name = text_of(li.find('%sspan' % NS))
        reason = text_of(li)[len(name) + 2:]
        print('skipped %s\t%s' % (name, reason))

    rows = body.findall('.//%stable[@id="t"]/%stbody/%str' % (NS, NS, NS))
    if len(rows) != len(files):
        errors.append('%d rows for %d recordings' % (len(rows), len(files)))
    page_dir = os.path.dirname(os.path.abspath(page_path))
    for tr, name in zip(rows, files):
        cells = tr.findall('%std' % NS)
        got_name = text_of(cells[0])
        expected_name = name.replace('\x00', '')
        # Controls and noncharacters are shown as U+FFFD.
        expected_name = ''.join('\ufffd' if (ord(c) < 32 and c not in '\t\n') or 0x7f <= ord(c) < 0xa0 else c
                                for c in expected_name)
        if got_name != expected_name:
            errors.append('row of %r shows %r' % (name, got_name))
        csv_rows = by_file[name]
        all_row = csv_rows[0]
        want = [all_row['ear'], all_row['date']]
        got = [text_of(cells[1]), text_of(cells[2])]
        if got != want:
            errors.append('%s: ear and date %r, CSV %r' % (name, got, want))
        if text_of(cells[5]) != all_row['table']:
            errors.append('%s: table %r, CSV %r' % (name, text_of(cells[5]), all_row['table']))

        def sn_text(r):
            return '' if no_power(r) else rounded(r['sn_db'])

        def stim_text(r):
            if r['stim_db'] != '' and f32(r['stim_db']) == -99.0:
                return ''
            return rounded(r['stim_db'])

        want = [rounded(all_row['rep_pct']), sn_text(all_row), stim_text(all_row)]
        got = [text_of(c) for c in cells[6:9]]
        if got != want:
            errors.append('%s: ALL %r, CSV %r' % (name, got, want))
        bands = [c for c in cells if 'b' in (c.get('class') or '').split()]
        want = [sn_text(r) for r in csv_rows[1:]]
        got = [text_of(c) for c in bands]
        if got != want:
            errors.append('%s: bands %r, CSV %r' % (name, got, want))
        # The REP of each band, unrounded, for the criteria.
        want = ' '.join('' if r['rep_pct'] == '' else repr(f32(r['rep_pct'])) for r in csv_rows[1:])
        got = ' '.join('' if v == '' else repr(f32(v)) for v in tr.get('data-rep').split(' '))
        if got != want:
            errors.append('%s: data-rep %r, CSV %r' % (name, got, want))
        if tr.get('data-t') != blocks.get(name):
            errors.append('%s: band table %r, report %r' % (name, tr.get('data-t'), blocks.get(name)))
        link = cells[0].find('%sa' % NS)
        href = link.get('href')
        if urllib.parse.urlsplit(href).scheme or href.startswith('/'):
            errors.append('%s: link %r is not relative' % (name, href))
        target = os.path.normpath(os.path.join(page_dir, urllib.parse.unquote(href, errors='surrogateescape')))
        if not os.path.isfile(target):
            errors.append('%s: link %r reaches no file' % (name, href))
        print('row %s\t%s\t%s\t%s' % (name, text_of(cells[3]), text_of(cells[4]), target))

    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
