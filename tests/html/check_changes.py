"""Checks the section "Changes since baseline" of a tarvex review page
against the run's table of changes (--changes) and its CSV table, without a
browser.

    check_changes.py PAGE CHANGES CSV

The page must parse strictly (html5lib), as a browser without the script
parses it (the lines in the <noscript> a table of elements) and as one
that runs it (the noscript's content one text). The section states the
rules in force once: its data-shift, data-alpha, data-z and data-retest-sd
(z the two-sided normal quantile of alpha, by Python's statistics module),
the shift, z, alpha, retest SD and criteria in its words; every row of the
table of changes forms its change_se_db from both recordings' apb_se_db and
twice its retest_sd_db, and its change_limit_db as the larger of the shift
and z times that, as the section's rules say. With --retest-sd=study
(data-retest="study") the section's table of retest SDs gives, per band
table and band, the pairs of same-day recordings of one series with both
levels and SEs, the SD found from them (the root of the mean of (d^2 -
se1^2 - se2^2) / 2, at least 0) and the SD used (the table's
retest_sd_db: the SD found with 10 pairs or more, else the default),
derived here from the table of changes alone.

The section must hold one line per series of the table of changes
(subject, ear, table, transform length, rate) with more than one visit,
in its static table (inside <noscript>): its subject, ear, group (the
summary's caption of its group, without the count), number of visits, the
first and the last visit's date, the days of the last visit, and for each
band (ALL first, as the table labels them) a chip of the last visit's
change_db and change_limit_db rounded as the report rounds them (a dash
where the table's field is empty), marked "lost", "drop" or "rise" as the
table flags it, and the flags' text (the losses; the rises apart), its
course and the ear's recordings in other groups named. The lines stand
with the series whose last visit lost a band first, then those that
dropped one, then the others, each in the table's order; each line's
data-s is its number. The noscript's text, cut at the places the
section's data gives (UTF-16 code units, as the script counts), is each
line exactly: each piece parses (as a table body's content) to the line's
own row, and nothing else is left between them. The section's data
(#ch-data, JSON) gives per line its rank, the recordings of its visits in
order by their place in the page's table of recordings, its band table and
bands' labels, their visits, days and flags, every band's apb_db,
change_se_db and change_limit_db at each recording (float32), each band's
retest_sd_db, and the ear's recordings in other groups. The count of ears
that changed is stated; the recordings not followed are listed by name and
reason in the table's order, the first 1,000 of them, then how many more.
Every recording's subject cell is the table's subject for its file.

Prints "series SUBJECT<TAB>EAR<TAB>FLAGS<TAB>COURSE" per line of the
section (FLAGS: the losses, then the rises), in the page's order, and
"retest TABLE<TAB>BAND<TAB>PAIRS<TAB>USED" per band of the table of retest
SDs. Exit status 1 with the reasons on standard error when anything
differs.
"""
import csv
import math
import re
import statistics
import sys

import html5lib

sys.dont_write_bytecode = True  # nothing written into the source tree
from common import DASH, TABLE_SIZES, f32, group_caption, group_key, groups_of, page_data, read_csv

NS = '{http://www.w3.org/1999/xhtml}'
# The recordings not followed that the section names (the rest it counts).
UNFOLLOWED_LISTED = 1000
errors = []


def text_of(el):
    return ''.join(el.itertext())


def same(subject):
    """A subject as subjects compare: without letter case or extra blanks."""
    return re.sub(r' ,', ',', ' '.join(subject.split())).lower()


def series_of(changes_path):
    """The followed series of the table of changes with more than one
    visit (a visit is a date: the rows of one visit number), in the order
    the page lists them: each a dict of its subject, ear, key, recordings
    (each recording's rows, band by band, in the table's order), dates (the
    number of visits), rank (0: the last visit lost a band, 1: dropped one,
    2: an earlier visit lost or dropped one and the last does not, 3: it
    rose and never fell, 4: never flagged)
    and course (the first visit flagged and what the last is)."""
    with open(changes_path, newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
    series, order = {}, []
    for r in rows:
        if r['visit'] == '':
            continue
        key = (r['subject'], r['ear'], r['table'], r['nfft'], r['rate_hz'])
        if key not in series:
            series[key] = {}
            order.append(key)
        series[key].setdefault(r['file'], []).append(r)
    out = []
    for key in order:
        recs = list(series[key].values())
        visits = sorted(set(int(rec[0]['visit']) for rec in recs))
        state = {}
        for rec in recs:
            v = int(rec[0]['visit'])
            flags = [b['flag'] for b in rec]
            now = 3 if 'lost' in flags else 2 if 'drop' in flags else 1 if 'rise' in flags else 0
            state[v] = max(state.get(v, 0), now)
        day = {int(rec[0]['visit']): rec[0]['days'] for rec in recs}
        flagged = [v for v in visits[1:] if state[v] > 0]
        last = visits[-1]
        word = {1: 'rose', 2: 'dropped', 3: 'lost'}
        if not flagged:
            rank, course = 4, ''
        else:
            first = flagged[0]
            fell = any(state[v] >= 2 for v in visits[1:])
            rank = 0 if state[last] == 3 else 1 if state[last] == 2 else 2 if fell else 3
            course = '%s at visit %d, day %s' % (word[state[first]], first, day[first])
            if first != last:
                course += (('; back at visit %d' if state[first] == 1 else '; recovered at visit %d') % last
                           if state[last] == 0 else
                           '; %s at visit %d, day %s' % (word[state[last]], last, day[last]))
        if len(visits) < 2:
            continue
        out.append({'subject': key[0], 'ear': key[1], 'key': key[2:], 'recs': recs, 'dates': len(visits),
                    'rank': rank, 'course': course})
    out.sort(key=lambda s: s['rank'])  # stable: the table's order within a rank
    return out, rows


def section_data(raw):
    """The section's data (its script element #ch-data, JSON), decoded here
    on its own: per line, in the page's order, a dict of its rank, its band
    table (name, bands' labels, retest SDs), its recordings (their places
    among the page's recordings), their visits, days and flags (a string
    per recording), every band's apb, cse (the change's standard error) and
    lim at each recording (a list of floats per recording), the ear's
    recordings in other groups, and where the line stands in the noscript's
    text (start, end: UTF-16 code units); and the data itself."""
    import base64
    import json
    import struct
    tag = b'<script type="application/json" id="ch-data">'
    start = raw.index(tag) + len(tag)
    d = json.loads(raw[start:raw.index(b'</script>', start)].decode('utf-8'))
    data = base64.b64decode(d['v'])
    floats = struct.unpack('<%df' % (len(data) // 4), data)
    others = {o[0]: o[1:] for o in d['others']}
    lines, rec, cell, at = [], 0, 0, d['from']
    for i, k in enumerate(d['k']):
        tab = d['tables'][d['t'][i]]
        nb = len(tab['b'])
        vals = floats[3 * cell:3 * (cell + k * nb)]

        def block(b):
            return [list(vals[(b * k + v) * nb:(b * k + v + 1) * nb]) for v in range(k)]

        lines.append({'rank': int(d['rank'][i]), 'table': tab['name'], 'bands': tab['b'], 'rsd': tab['rsd'],
                      'rows': d['rows'][rec:rec + k], 'visit': d['visit'][rec:rec + k], 'days': d['days'][rec:rec + k],
                      'flags': [d['flags'][cell + v * nb:cell + (v + 1) * nb] for v in range(k)],
                      'apb': block(0), 'cse': block(1), 'lim': block(2), 'others': others.get(i, []),
                      'start': at, 'end': at + d['len'][i]})
        rec += k
        cell += k * nb
        at += d['len'][i]
    if 3 * cell != len(floats) or rec != len(d['rows']) or cell != len(d['flags']):
        raise ValueError('the section\'s data: %d lines, %d figures, %d recordings' % (len(lines), len(floats), rec))
    return lines, d


def check_slices(raw, static, lines):
    """The noscript's text as a browser that runs the script has it, cut at
    the lines' places: each piece parses to its line's row (as the page
    without the script has it), no piece holds the noscript's end, and
    between the pieces there is nothing."""
    import copy
    import xml.etree.ElementTree as ET
    if not lines:
        return
    doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=True).parse(raw, scripting=True)
    source = doc.find('.//%snoscript[@id="ch-lines"]' % NS)
    if source is None or len(source) != 0:
        errors.append('with the script, no noscript of the lines as one text')
        return
    units = source.text.encode('utf-16-le')

    def cut(a, b):
        try:
            return units[2 * a:2 * b].decode('utf-16-le')
        except UnicodeDecodeError:
            errors.append('the lines\' places %d to %d cut a code point' % (a, b))
            return ''

    def canon(tr):
        tr = copy.deepcopy(tr)
        tr.tail = None
        return ET.tostring(tr)

    head, tail = cut(0, lines[0]['start']), cut(lines[-1]['end'], len(units) // 2)
    if not head.endswith('<tbody>\n') or not tail.startswith('</tbody></table>'):
        errors.append('the lines\' places miss the table\'s body: %r ... %r' % (head[-40:], tail[:40]))
    for i, (line, tr) in enumerate(zip(lines, static)):
        piece = cut(line['start'], line['end'])
        if '</noscript' in piece.lower():
            errors.append('line %d holds the end of the noscript' % i)
        try:
            frag = html5lib.HTMLParser(strict=True, namespaceHTMLElements=True).parseFragment(piece, container='tbody')
        except Exception as e:
            errors.append('line %d cut from the noscript\'s text, %r, does not parse: %r' % (i, piece[:200], e))
            continue
        rows = [e for e in frag if e.tag == NS + 'tr']
        if len(rows) != 1 or (frag.text or '').strip() or (rows[0].tail or '').strip() or \
                canon(rows[0]) != canon(tr):
            errors.append('line %d cut from the noscript\'s text, %r, is not its row' % (i, piece[:200]))
        if i + 1 < len(lines) and lines[i + 1]['start'] != line['end']:
            errors.append('lines %d and %d do not meet' % (i, i + 1))


def others_of(s, table, files):
    """The files of the same subject's ear in other groups, in the order of
    the arguments."""
    mine = (same(s['subject']), s['ear'])
    theirs = set(r['file'] for r in table if r['visit'] != '' and (same(r['subject']), r['ear']) == mine and
                 (r['table'], r['nfft'], r['rate_hz']) != s['key'])
    return [f for f in files if f in theirs]


def flags_text(last):
    parts = []
    for flag in ('lost', 'drop'):
        bands = [b['band'] for b in last if b['flag'] == flag]
        if bands:
            parts.append(flag + ' ' + ' '.join(bands))
    return '; '.join(parts)


def rise_text(last):
    bands = [b['band'] for b in last if b['flag'] == 'rise']
    return 'rise ' + ' '.join(bands) if bands else ''


def shortest(x):
    """A number as the page writes the rules (%g)."""
    return '%g' % x


def rounded(text):
    return DASH if text == '' else '%.1f' % f32(text)


def check_limits(table, shift, z):
    """Every followed row's change SE and limit, formed again from its own
    and its baseline's apb_se_db and its retest_sd_db."""
    se = {(r['file'], r['band']): r['apb_se_db'] for r in table}
    for r in table:
        if r['visit'] == '':
            continue
        mine, base = se[(r['file'], r['band'])], se[(r['baseline_file'], r['band'])]
        if mine == '' or base == '':
            if r['change_se_db'] != '' or r['change_limit_db'] != '':
                errors.append('%s %s: an SE and a limit without both SEs' % (r['file'], r['band']))
            continue
        sv, sb, rsd = f32(mine), f32(base), f32(r['retest_sd_db'])
        cse = f32(repr(math.sqrt(sv * sv + sb * sb + 2.0 * rsd * rsd)))
        if r['change_se_db'] == '' or f32(r['change_se_db']) != cse:
            errors.append('%s %s: change_se_db %s, from the SEs %r' % (r['file'], r['band'], r['change_se_db'], cse))
        lim = f32(repr(max(shift, z * cse)))
        if r['change_limit_db'] == '' or f32(r['change_limit_db']) != lim:
            errors.append('%s %s: change_limit_db %s, the rules give %r' % (r['file'], r['band'],
                                                                           r['change_limit_db'], lim))


def retest_of(table, default):
    """Per band table and band, in the order met: the same-day pairs of
    each series, the SD found and the SD used."""
    series = {}
    for r in table:
        if r['visit'] != '':
            key = (r['subject'], r['ear'], r['table'], r['nfft'], r['rate_hz'])
            series.setdefault(key, {}).setdefault(r['file'], {})[r['band']] = r
    found, order = {}, []
    for key, recs in series.items():
        files = list(recs)
        for band in recs[files[0]]:
            if (key[2], band) not in found:
                found[(key[2], band)] = [0, 0.0]
                order.append((key[2], band))
        for i, a in enumerate(files):
            for b in files[i + 1:]:
                if recs[a][next(iter(recs[a]))]['visit'] != recs[b][next(iter(recs[b]))]['visit']:
                    continue
                for band, x in recs[a].items():
                    y = recs[b][band]
                    if '' in (x['apb_db'], y['apb_db'], x['apb_se_db'], y['apb_se_db']):
                        continue
                    d = f32(x['apb_db']) - f32(y['apb_db'])
                    found[(key[2], band)][0] += 1
                    found[(key[2], band)][1] += (d * d - f32(x['apb_se_db']) ** 2 - f32(y['apb_se_db']) ** 2) / 2
    out = []
    for key in order:
        pairs, total = found[key]
        sd = math.sqrt(max(0.0, total / pairs)) if pairs else None
        out.append((key[0], key[1], pairs, sd, sd if pairs >= 10 else default))
    return out


def check_rules(section, table):
    """The rules stated once, and carried for the script; then every row's
    limit by them. Returns the shift and z."""
    shift, alpha = float(section.get('data-shift')), float(section.get('data-alpha'))
    z, retest = float(section.get('data-z')), float(section.get('data-retest-sd'))
    want_z = statistics.NormalDist().inv_cdf(1 - alpha / 2)
    if abs(z - want_z) > 1e-9:
        errors.append('data-z %r, the normal quantile of alpha %r / 2 is %r' % (z, alpha, want_z))
    rules = section.find('%sp[@id="ch-rules"]' % NS)
    text = text_of(rules) if rules is not None else ''
    study = section.get('data-retest') == 'study'
    for part in ['the larger of the shift, %s dB, and %.3g times the change\'s standard error (alpha %s, two-sided)' % (
            shortest(shift), z, shortest(alpha)),
                 ('else %s dB (below)' % shortest(retest)) if study else 'twice the retest SD, %s dB.' % shortest(retest),
                 'lost when it met the criteria (S/N at least', 'drop when it met them and fell by its limit or more',
                 'rise when it meets them and rose by its limit or more']:
        if part not in text:
            errors.append('the rules do not say %r: %r' % (part, text))
    for r in table:
        if r['visit'] != '' and not study and f32(r['retest_sd_db']) != f32(repr(retest)):
            errors.append('%s %s: retest_sd_db %s, the rules %r' % (r['file'], r['band'], r['retest_sd_db'], retest))
    check_limits(table, shift, z)
    listed = section.find('%stable[@id="ch-retest"]' % NS)
    if not study:
        if listed is not None:
            errors.append('a table of retest SDs without --retest-sd=study')
        return
    if listed is None:
        errors.append('no table of retest SDs with --retest-sd=study')
        return
    got = []
    for body in listed.findall('%stbody' % NS):
        rows = [[text_of(c) for c in tr] for tr in body.findall('%str' % NS)]
        used = [c for c in body.findall('%str' % NS)[3] if c.tag == NS + 'td']
        name = body.get('data-table')
        if rows[0][0] != name + (' band' if TABLE_SIZES[name] == 1 else ' bands'):
            errors.append('retest table %r headed %r' % (name, rows[0][0]))
        for k, band in enumerate(rows[0][1:]):
            got.append((name, band, rows[1][k + 1], rows[2][k + 1], rows[3][k + 1], 'dflt' in (used[k].get('class') or '')))
    want = []
    for name, band, pairs, sd, use in retest_of(table, retest):
        want.append((name, band, str(pairs), DASH if sd is None else '%.1f' % f32(repr(sd)), '%.1f' % f32(repr(use)),
                     pairs < 10))
        print('retest %s\t%s\t%d\t%.1f' % (name, band, pairs, use))
        for r in table:
            if r['visit'] != '' and r['table'] == name and r['band'] == band and f32(r['retest_sd_db']) != f32(repr(use)):
                errors.append('%s %s: retest_sd_db %s, the study\'s %r' % (r['file'], band, r['retest_sd_db'], use))
    if got != want:
        errors.append('retest SDs %r, from the table of changes %r' % (got, want))


def main():
    page_path, changes_path, csv_path = sys.argv[1:4]
    with open(page_path, 'rb') as f:
        raw = f.read()
    try:
        doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=True).parse(raw)
    except Exception as e:
        print('strict HTML5 parse failed: %r' % (e,), file=sys.stderr)
        return 1
    files, by_file = read_csv(csv_path)
    want, table = series_of(changes_path)
    body = doc.find('.//%sbody' % NS)
    section = body.find('.//%ssection[@id="changes"]' % NS)
    if section is None:
        print('no section of changes', file=sys.stderr)
        return 1
    if section.find('%sh2' % NS) is None or text_of(section.find('%sh2' % NS)) != 'Changes since baseline':
        errors.append('the section is not headed "Changes since baseline"')
    check_rules(section, table)

    # The page's recordings (its description): each file's place, and its
    # subject.
    recs, _ = page_data(raw)
    place, subject_of = {}, {}
    for i, rec in enumerate(recs):
        place[files[i]] = i
        subject_of[files[i]] = rec['subject']
    for r in table:
        # Each recording's own subject; the table of changes gives a series
        # its baseline's spelling.
        if same(subject_of.get(r['file'], '')) != same(r['subject']):
            errors.append('%s: subject %r, table of changes %r' % (r['file'], subject_of.get(r['file']), r['subject']))

    captions = {key: group_caption(key, [by_file[f] for f in members]).rsplit(': ', 1)[0]
                for key, members in groups_of(files, by_file)}
    # The script's table is empty; the lines stand in the noscript's.
    if section.findall('.//%stable[@id="ch"]/%stbody/%str' % (NS, NS, NS)):
        errors.append('lines in the script\'s table of the section')
    lines = section.findall('.//%snoscript[@id="ch-lines"]/%stable[@id="ch-static"]/%stbody/%str' % (NS, NS, NS, NS))
    data, _ = section_data(raw) if want else ([], None)
    if len(lines) != len(want) or len(data) != len(want):
        errors.append('%d lines in the section, %d in its data, %d series of more than one visit' % (
            len(lines), len(data), len(want)))
    check_slices(raw, lines, data)
    for at, (tr, s, line) in enumerate(zip(lines, want, data)):
        cells = [c for c in tr if c.tag in (NS + 'td', NS + 'th')]
        first, last = s['recs'][0], s['recs'][-1]
        name = '%s %s' % (s['subject'], s['ear'])
        print('series %s\t%s\t%s\t%s' % (s['subject'], s['ear'],
                                           '; '.join(t for t in (flags_text(last), rise_text(last)) if t), s['course']))
        key = (s['key'][0], int(s['key'][1]), int(s['key'][2]))
        fl = cells[8]
        own = (fl.text or '')  # the last recording's flags, before the course and the others
        got = [text_of(c) for c in cells[:7]] + [own]
        exp = [s['subject'], s['ear'], captions[key], str(s['dates']), first[0]['date'], last[0]['date'],
               last[0]['days'], flags_text(last)]
        if got != exp:
            errors.append('%s: line %r, table of changes %r' % (name, got, exp))
        course = fl.find('%sdiv[@class="course"]' % NS)
        if (text_of(course) if course is not None else '') != s['course']:
            errors.append('%s: course %r, table of changes %r' % (name, course is not None and text_of(course),
                                                                   s['course']))
        others = others_of(s, table, files)
        note = fl.find('%sdiv[@class="others"]' % NS)
        if others:
            exp = ('also 1 recording in another group: ' if len(others) == 1 else
                   'also %d recordings in other groups: ' % len(others)) + '; '.join(
                       '%s (%s)' % (f, captions[group_key(by_file[f])].rsplit(': ', 1)[0]) for f in others)
            if note is None or text_of(note) != exp:
                errors.append('%s: others %r, want %r' % (name, note is not None and text_of(note), exp))
        elif note is not None:
            errors.append('%s: others named where there are none: %r' % (name, text_of(note)))
        if line['others'] != [place[f] for f in others]:
            errors.append('%s: the data\'s others %r, want %r' % (name, line['others'], others))
        want_class = ['lost', 'drop', 'recovered', 'rose', 'same'][s['rank']]
        if (tr.get('class') or '').split() != [want_class] or line['rank'] != s['rank']:
            errors.append('%s: line marked %r, rank %r, want %r' % (name, tr.get('class'), line['rank'], want_class))
        if tr.get('data-s') != str(at) or sorted(tr.keys()) != ['class', 'data-s']:
            errors.append('%s: line %d has the attributes %r' % (name, at, dict(tr.items())))
        chips = cells[7].findall('%sspan' % NS)
        got = [(text_of(c.find('%sspan' % NS)), text_of(c).split(' ', 1)[1],
                sorted(set((c.get('class') or '').split()) - {'b'}), c.get('title')) for c in chips]
        exp = [(b['band'], '%s / %s' % (rounded(b['change_db']), rounded(b['change_limit_db'])),
                [b['flag']] if b['flag'] in ('lost', 'drop', 'rise') else [], None)
               for b in last]
        if got != exp:
            errors.append('%s: bands %r, table of changes %r' % (name, got, exp))
        rise = fl.find('%sdiv[@class="rise"]' % NS)
        if (text_of(rise) if rise is not None else '') != rise_text(last):
            errors.append('%s: rises %r, table of changes %r' % (name, rise is not None and text_of(rise),
                                                                 rise_text(last)))
        if line['rows'] != [place[r[0]['file']] for r in s['recs']]:
            errors.append('%s: rows %r, recordings %r' % (name, line['rows'], [r[0]['file'] for r in s['recs']]))
        if [str(d) for d in line['days']] != [r[0]['days'] for r in s['recs']]:
            errors.append('%s: days %r' % (name, line['days']))
        if line['table'] != s['key'][0] or line['bands'] != [b['band'] for b in first]:
            errors.append('%s: band table %r %r, table of changes %r' % (name, line['table'], line['bands'],
                                                                          s['key'][0]))
        if [str(v) for v in line['visit']] != [r[0]['visit'] for r in s['recs']]:
            errors.append('%s: visits %r' % (name, line['visit']))
        flags = [''.join({'baseline': 'b', 'lost': 'l', 'drop': 'd', 'rise': 'r'}.get(b['flag'], '-') for b in r)
                 for r in s['recs']]
        if line['flags'] != flags:
            errors.append('%s: flags %r, table of changes %r' % (name, line['flags'], flags))
        for key, field in (('apb', 'apb_db'), ('cse', 'change_se_db'), ('lim', 'change_limit_db')):
            got = [[None if math.isnan(x) else x for x in v] for v in line[key]]
            exp = [[f32(b[field]) if b[field] else None for b in r] for r in s['recs']]
            if got != exp:
                errors.append('%s: %s %r, table of changes %r' % (name, key, got, exp))
        rsd = [f32(repr(x)) for x in line['rsd']]
        if any(rsd[k] != f32(b['retest_sd_db']) for r in s['recs'] for k, b in enumerate(r)):
            errors.append('%s: retest SDs %r, table of changes %r' % (name, rsd, [b['retest_sd_db'] for b in first]))
    # Every recording not followed, by name and reason, in the table's order.
    unfollowed = []
    for r in table:
        if r['visit'] == '' and (not unfollowed or unfollowed[-1][0] != r['file']):
            unfollowed.append((r['file'], r['flag']))
    listed = section.findall('.//%sdetails[@id="ch-unfollowed"]/%sul/%sli' % (NS, NS, NS))
    more = [text_of(li) for li in listed if li.get('class') == 'more']
    got = [(text_of(li.find('%sspan' % NS)), text_of(li).split(': ', 1)[1].split(' (')[0]) for li in listed
           if li.get('class') != 'more']
    if got != unfollowed[:UNFOLLOWED_LISTED]:
        errors.append('recordings not followed %r, table of changes %r' % (got[:20], unfollowed[:20]))
    if more != (['and %d more; the table of changes names them' % (len(unfollowed) - UNFOLLOWED_LISTED)]
                if len(unfollowed) > UNFOLLOWED_LISTED else []):
        errors.append('after the recordings not followed: %r, of %d' % (more, len(unfollowed)))
    changed = sum(1 for s in want if s['rank'] < 4)
    count = section.find('.//%sstrong[@id="ch-count"]' % NS)
    stated = '%d of %d %s changed' % (changed, len(want), 'ear' if len(want) == 1 else 'ears')
    if count is None or text_of(count) != stated:
        errors.append('count %r, table of changes %r' % (None if count is None else text_of(count), stated))
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
