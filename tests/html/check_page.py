"""Checks a tarvex review page against the run's CSV table and text report.

    check_page.py PAGE CSV REPORT [no-figures]

The page must parse without a single error in html5lib's strict mode. Its
table holds its headings and no row: the run's description (read here by
common.page_data, on its own) must hold one recording per recording of the
CSV table, in the CSV's order, each with: its name, the CSV's patient (-i)
as its subject, its ear, date (and the day its ISO date names), band
table, points and rate; its unrounded figures (REP, S/N and stimulus level
of ALL, each band's S/N and REP) in the order of the headings' data-at
(found by their data-kind, never by number), NaN where the CSV's field is
empty; the report's band table with a dash, right-aligned in its field,
for each figure the CSV leaves empty, for its pane; whether A+B and A-B
have no power in any band; and a link that reaches a file (or, without a
figure, the reason; with no-figures, neither). The count of recordings
meeting the default criteria is the CSV's. The summary must hold one group per band table, transform
length and rate, in order, with its caption and count, and in each panel
the median of each band and ear where the CSV's figures put it; a band of
an ear with more figures than the panel's dot limit is a histogram of the
CSV's figures.

Prints two lines per recording: "row NAME<TAB>POINTS<TAB>RATE<TAB>FIGURE",
the figure's path as the link resolves it (empty without a link), and
"kept HEAD<TAB>END", its name's head that the style shortens and the end
its cell keeps whole; then
"skipped NAME<TAB>REASON" per item of the title's list, "title TEXT",
"group CAPTION" per group and "marks DOTS BARS" with the count of dots and
of histogram bars drawn. Exit status 1 with the reasons on standard error
when anything differs.
"""
import datetime
import math
import os
import re
import sys
import urllib.parse

import html5lib

sys.dont_write_bytecode = True  # nothing written into the source tree
from common import CRITERIA, DASH, bands_meeting, f32, groups_of, group_caption, no_response, page_data, read_csv

NS = '{http://www.w3.org/1999/xhtml}'
SVG = '{http://www.w3.org/2000/svg}'
errors = []


def text_of(el):
    return ''.join(el.itertext())


def classes(el):
    return (el.get('class') or '').split()


def shown_name(name):
    """A name as the page shows it: controls and noncharacters as U+FFFD."""
    return ''.join('\ufffd' if (ord(c) < 32 and c not in '\t\n') or 0x7f <= ord(c) < 0xa0 or
                   0xfdd0 <= ord(c) <= 0xfdef or (ord(c) & 0xfffe) == 0xfffe else c for c in name.replace('\x00', ''))


def iso_day(text):
    """The day a date names (days since 1970-01-01) when it begins with an
    ISO date YYYY-MM-DD not followed by another digit; else empty."""
    m = re.match(r'(\d{4})-(\d\d)-(\d\d)(?!\d)', text)
    try:
        d = datetime.date(int(m.group(1)), int(m.group(2)), int(m.group(3))) if m else None
    except ValueError:
        d = None
    return '' if d is None else str((d - datetime.date(1970, 1, 1)).days)


def report_blocks(path):
    """Each file's band table in the report, from its header line to stim."""
    blocks = {}
    with open(path, 'rb') as f:
        # The report prints the file's bytes as they are: those that are not
        # UTF-8 are read as Latin-1, as the CSV and the page have them.
        text = f.read().decode('utf-8', errors='surrogateescape')
    text = ''.join(chr(ord(c) - 0xdc00) if 0xdc80 <= ord(c) <= 0xdcff else c for c in text)
    name = None
    for line in text.split('\n'):
        if line.startswith('Data file: '):
            name = line[len('Data file: '):]
            blocks[name] = []
        elif name is not None and line != '':
            blocks[name].append(line)
            if line.startswith('   stim:'):
                name = None
    return blocks


# The report's rows and the CSV's columns they print.
ROW_KEYS = {'  REP:': 'rep_pct', '  AxB:': 'axb_db', '  A+B:': 'apb_db', '  A-B:': 'amb_db', '  S/N:': 'sn_db',
            'delay:': 'delay_ms', ' stim:': 'stim_db'}
PRESSURE = re.compile(r'^(1-2|tot) pressure = +(\S+) mPa \(rms\) = +(\S+) dB SPL$')


def pane_expected(block, rows):
    """The report's band table with a dash, right-aligned in its field, for
    each figure whose CSV field is empty."""
    out = []
    pressure_of = iter(['apb', 'amb', 'stim'])
    kind = None
    for line in block:
        label = line[2:8]
        if label in ROW_KEYS:
            key = ROW_KEYS[label]
            fields = list(re.finditer(r'\S+', line[8:]))[:len(rows)]
            cells = [DASH if r[key] == '' else m.group(0) for m, r in zip(fields, rows)]
            out.append(line[:8] + ''.join(' ' + c.rjust(6) for c in cells) + line[8 + fields[-1].end():])
            continue
        m = PRESSURE.match(line)
        if m:
            if m.group(1) == '1-2':
                kind = next(pressure_of)
            which = 'win' if m.group(1) == '1-2' else 'tot'
            mpa = rows[0]['%s_%s_mpa' % (kind, which)]
            db = rows[0]['%s_%s_db' % (kind, which)]
            out.append('%s pressure = %6s mPa (rms) = %4s dB SPL' % (
                m.group(1), DASH if mpa == '' else m.group(2), DASH if db == '' else m.group(3)))
            continue
        out.append(line)  # the header line
    return ''.join(l + '\n' for l in out)


def check_summary(body, files, by_file):
    groups = groups_of(files, by_file)
    figures = body.findall('.//%sdetails[@id="summary"]//%sfigure' % (NS, NS))
    if len(figures) != len(groups):
        errors.append('%d groups in the summary, CSV %d' % (len(figures), len(groups)))
    dots = bars = 0
    for figure, (key, members) in zip(figures, groups):
        caption = text_of(figure.find('%sfigcaption' % NS))
        print('group', caption)
        want = group_caption(key, [by_file[f] for f in members])
        if caption != want:
            errors.append('group caption %r, CSV %r' % (caption, want))
        panels = figure.findall('%ssvg' % SVG)
        if [p.get('data-k') for p in panels] != ['sn', 'rep']:
            errors.append('%s: panels %r' % (want, [p.get('data-k') for p in panels]))
        for p in panels:
            # The geometry, then where a band's marks stand in its column
            # (fractions the script draws by).
            geo = [float(v) for v in p.get('data-geo').split()]
            x0, col, y0, h, lo, hi, limit, bins = geo[:8]
            if len(geo) != 16 or not all(0 <= v <= 1 for v in geo[8:]):
                errors.append('%s %s: data-geo %r' % (want, p.get('data-k'), p.get('data-geo')))
            key_of = 'sn_db' if p.get('data-k') == 'sn' else 'rep_pct'
            nb = len(by_file[members[0]]) - 1
            for left, ear in ((True, 'Left'), (False, 'Right')):
                paths = {c: p.find('%spath[@class="%s"]' % (SVG, c + ('l' if left else 'r'))).get('d')
                         for c in 'dhm'}
                medians = [tuple(map(float, m)) for m in re.findall(r'M([^ ]+) ([^h]+)h([^M]+)', paths['m'])]
                n_dots = len(re.findall('M', paths['d']))
                n_bars = len(re.findall('M', paths['h']))
                dots += n_dots
                bars += n_bars
                want_medians, want_dots, want_bars = [], 0, 0
                for k in range(1, nb + 1):
                    v = sorted(f32(by_file[f][k][key_of]) for f in members
                               if by_file[f][0]['ear'] == ear and by_file[f][k][key_of] != ''
                               and math.isfinite(float(by_file[f][k][key_of])))
                    if not v:
                        continue
                    n = len(v)
                    med = v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
                    want_medians.append(y0 + h - (med - lo) / (hi - lo) * h)
                    if n <= limit:
                        want_dots += n
                    else:
                        counts = [0] * int(bins)
                        for x in v:
                            counts[min(max(math.floor((x - lo) / (hi - lo) * bins), 0), int(bins) - 1)] += 1
                        want_bars += sum(1 for c in counts if c)
                got = [m[1] for m in medians]
                if len(got) != len(want_medians) or any(abs(g - w) > 0.051 for g, w in zip(got, want_medians)):
                    errors.append('%s %s %s: medians at %r, CSV %r' % (want, p.get('data-k'), ear, got, want_medians))
                if (n_dots, n_bars) != (want_dots, want_bars):
                    errors.append('%s %s %s: %d dots and %d bars, CSV %d and %d' % (
                        want, p.get('data-k'), ear, n_dots, n_bars, want_dots, want_bars))
    print('marks %d %d' % (dots, bars))


def main():
    page_path, csv_path, report_path = sys.argv[1:4]
    no_figures = sys.argv[4:5] == ['no-figures']
    with open(page_path, 'rb') as f:
        raw = f.read()
    try:
        doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=True).parse(raw)
    except Exception as e:  # html5lib raises ParseError on the first error
        print('strict HTML5 parse failed: %r' % (e,), file=sys.stderr)
        return 1

    files, by_file = read_csv(csv_path)
    blocks = report_blocks(report_path)

    body = doc.find('.//%sbody' % NS)
    title = text_of(body.find('.//%sh1' % NS))
    print('title', title)
    silent = sum(1 for f in files if no_response(by_file[f]))
    if ('(%d with no response)' % silent in title) != (silent > 0):
        errors.append('title %r, CSV %d with no response' % (title, silent))
    for li in body.findall('.//%sul[@id="skipped"]/%sli' % (NS, NS)):
        name = text_of(li.find('%sspan' % NS))
        reason = text_of(li)[len(name) + 2:]
        print('skipped %s\t%s' % (name, reason))

    # The columns, as their headings describe them.
    table = body.find('.//%stable[@id="t"]' % NS)
    cols = {}
    for th in table.findall('%sthead/%str/%sth[@data-kind]' % (NS, NS, NS)):
        cols.setdefault(th.get('data-kind'), []).append(th)
    band_cols = {}  # table name -> band -> kind -> heading
    for kind in ('band-sn', 'band-rep'):
        for th in cols.get(kind, []):
            band_cols.setdefault(th.get('data-table'), {}).setdefault(int(th.get('data-band')), {})[kind] = th
    if table.findall('%stbody/%str' % (NS, NS)):
        errors.append('the page holds rows: the script draws them')

    count = body.find('.//%soutput[@id="count"]' % NS)
    meeting = sum(1 for f in files if bands_meeting(by_file[f]) >= CRITERIA[2])
    if count.get('data-count') != str(meeting):
        errors.append('count %r, CSV %d' % (count.get('data-count'), meeting))

    # The run's description, read on its own, against the CSV and the
    # report.
    recs, _ = page_data(raw)
    if len(recs) != len(files):
        errors.append('%d recordings described for %d in the CSV' % (len(recs), len(files)))
    page_dir = os.path.dirname(os.path.abspath(page_path))
    for rec, name in zip(recs, files):
        csv_rows = by_file[name]
        all_row = csv_rows[0]
        if rec['name'] != shown_name(name):
            errors.append('recording %r is named %r' % (name, rec['name']))
        # The patient, where the CSV has it (-i), is the subject.
        got = [rec['subject'] if all_row['patient'] else '', rec['ear'], rec['date'], rec['table'], str(rec['npts']),
               str(rec['rate'])]
        want = [shown_name(all_row['patient']), all_row['ear'], shown_name(all_row['date']), all_row['table'],
                all_row['npts'], all_row['rate_hz']]
        if got != want:
            errors.append('%s: subject, ear, date, table, points and rate %r, CSV %r' % (name, got, want))
        day = iso_day(all_row['date'])
        if day != '' and rec['day'] != int(day):
            errors.append('%s: day %r, its date %r names %s' % (name, rec['day'], all_row['date'], day))

        # The unrounded figures, in the order of their headings' data-at:
        # ALL's, then each band's S/N and REP of the recording's table.
        exact = {}
        for kind, key in (('all-rep', 'rep_pct'), ('all-sn', 'sn_db'), ('stim', 'stim_db')):
            exact[int(cols[kind][0].get('data-at'))] = all_row[key]
        mine = band_cols.get(all_row['table'], {})
        for k, r in enumerate(csv_rows[1:], 1):
            exact[int(mine[k]['band-sn'].get('data-at'))] = r['sn_db']
            exact[int(mine[k]['band-rep'].get('data-at'))] = r['rep_pct']
        want = [exact.get(i) for i in range(len(exact))]
        got = rec['values']
        if len(got) != len(want) or any(w is None or (w == '') != math.isnan(g) or (w != '' and f32(w) != g)
                                        for g, w in zip(got, want)):
            errors.append('%s: figures %r, CSV %r' % (name, got, want))
        if rec['silent'] != no_response(csv_rows):
            errors.append('%s: no response %r, CSV %r' % (name, rec['silent'], no_response(csv_rows)))

        # The pane's band table.
        want = pane_expected(blocks.get(name, []), csv_rows)
        if rec['pane'] != want:
            errors.append('%s: band table\n%s\nreport with dashes\n%s' % (name, rec['pane'], want))

        href = rec['href']
        target = ''
        if href is None:
            if not rec['nofig'] and not no_figures:
                errors.append('%s: neither a link nor the reason for none' % name)
        else:
            if urllib.parse.urlsplit(href).scheme or href.startswith('/'):
                errors.append('%s: link %r is not relative' % (name, href))
            target = os.path.normpath(os.path.join(page_dir, urllib.parse.unquote(href, errors='surrogateescape')))
            if not os.path.isfile(target):
                errors.append('%s: link %r reaches no file' % (name, href))
        print('row %s\t%s\t%s\t%s' % (name, rec['npts'], rec['rate'], target))
        print('kept %s\t%s' % (rec['name'][:len(rec['name']) - len(rec['kept'])], rec['kept']))

    check_summary(body, files, by_file)

    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
