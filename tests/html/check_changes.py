"""Checks the section "Changes since baseline" of a tarvex review page
against the run's table of changes (--changes) and its CSV table, without a
browser.

    check_changes.py PAGE CHANGES CSV

The page must parse strictly (html5lib). The section must hold one line per
series of the table of changes (subject, ear, table, transform length,
rate) with more than one visit: its subject, ear, group (the summary's
caption of its group, without the count), number of visits, the first and
the last visit's date, the days of the last visit, and for each band (ALL
first, as the table labels them) the last visit's change_db rounded as the
report rounds it (a dash where the table's field is empty), marked "lost"
or "drop" as the table flags it, and the flags' text. The lines stand with
the series whose last visit lost a band first, then those that dropped
one, then the others, each in the table's order. Each line's data-rows name
the recordings of its visits, in order, by their place in the page's table
of recordings, and data-days their days; the count of ears that changed is
stated. Every recording's subject cell is the table's subject for its file.

Prints "series SUBJECT<TAB>EAR<TAB>FLAGS" per line of the section, in the
page's order. Exit status 1 with the reasons on standard error when
anything differs.
"""
import csv
import re
import sys

import html5lib

sys.dont_write_bytecode = True  # nothing written into the source tree
from common import DASH, f32, group_caption, group_key, groups_of, page_data, read_csv

NS = '{http://www.w3.org/1999/xhtml}'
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
    2: an earlier visit was flagged and the last is not, 3: never flagged)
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
            now = 2 if 'lost' in flags else 1 if 'drop' in flags else 0
            state[v] = max(state.get(v, 0), now)
        day = {int(rec[0]['visit']): rec[0]['days'] for rec in recs}
        flagged = [v for v in visits[1:] if state[v] > 0]
        last = visits[-1]
        word = {1: 'dropped', 2: 'lost'}
        if not flagged:
            rank, course = 3, ''
        else:
            first = flagged[0]
            rank = {2: 0, 1: 1, 0: 2}[state[last]]
            course = '%s at visit %d, day %s' % (word[state[first]], first, day[first])
            if first != last:
                course += ('; recovered at visit %d' % last if state[last] == 0 else
                           '; %s at visit %d, day %s' % (word[state[last]], last, day[last]))
        if len(visits) < 2:
            continue
        out.append({'subject': key[0], 'ear': key[1], 'key': key[2:], 'recs': recs, 'dates': len(visits),
                    'rank': rank, 'course': course})
    out.sort(key=lambda s: s['rank'])  # stable: the table's order within a rank
    return out, rows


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
    lines = section.findall('.//%stable[@id="ch"]/%stbody/%str' % (NS, NS, NS))
    if len(lines) != len(want):
        errors.append('%d lines in the section, %d series of more than one visit' % (len(lines), len(want)))
    for tr, s in zip(lines, want):
        cells = [c for c in tr if c.tag in (NS + 'td', NS + 'th')]
        first, last = s['recs'][0], s['recs'][-1]
        name = '%s %s' % (s['subject'], s['ear'])
        print('series %s\t%s\t%s\t%s' % (s['subject'], s['ear'], flags_text(last), s['course']))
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
        if tr.get('data-others').split() != [str(place[f]) for f in others]:
            errors.append('%s: data-others %r, want %r' % (name, tr.get('data-others'), others))
        want_class = ['lost', 'drop', 'recovered', 'same'][s['rank']]
        if (tr.get('class') or '').split() != [want_class]:
            errors.append('%s: line marked %r, want %r' % (name, tr.get('class'), want_class))
        chips = cells[7].findall('%sspan' % NS)
        got = [(text_of(c.find('%sspan' % NS)), text_of(c).split(' ', 1)[1],
                sorted(set((c.get('class') or '').split()) - {'b'})) for c in chips]
        exp = [(b['band'], DASH if b['change_db'] == '' else '%.1f' % f32(b['change_db']),
                [b['flag']] if b['flag'] in ('lost', 'drop') else []) for b in last]
        if got != exp:
            errors.append('%s: bands %r, table of changes %r' % (name, got, exp))
        rows = [int(v) for v in tr.get('data-rows').split()]
        if rows != [place[r[0]['file']] for r in s['recs']]:
            errors.append('%s: data-rows %r, recordings %r' % (name, rows, [r[0]['file'] for r in s['recs']]))
        if tr.get('data-days').split() != [r[0]['days'] for r in s['recs']]:
            errors.append('%s: data-days %r' % (name, tr.get('data-days')))
        if tr.get('data-visit').split() != [r[0]['visit'] for r in s['recs']]:
            errors.append('%s: data-visit %r' % (name, tr.get('data-visit')))
        flags = ' '.join(''.join({'baseline': 'b', 'lost': 'l', 'drop': 'd'}.get(b['flag'], '-') for b in r)
                         for r in s['recs'])
        if tr.get('data-flags') != flags:
            errors.append('%s: data-flags %r, table of changes %r' % (name, tr.get('data-flags'), flags))
        levels = [[f32(float(x)) if x else None for x in v.split(' ')] for v in tr.get('data-apb').split(';')]
        exp = [[f32(float(b['apb_db'])) if b['apb_db'] else None for b in r] for r in s['recs']]
        if levels != exp:
            errors.append('%s: data-apb %r, table of changes %r' % (name, levels, exp))
    # Every recording not followed, by name and reason, in the table's order.
    unfollowed = []
    for r in table:
        if r['visit'] == '' and (not unfollowed or unfollowed[-1][0] != r['file']):
            unfollowed.append((r['file'], r['flag']))
    listed = section.findall('.//%sdetails[@id="ch-unfollowed"]/%sul/%sli' % (NS, NS, NS))
    got = [(text_of(li.find('%sspan' % NS)), text_of(li).split(': ', 1)[1].split(' (')[0]) for li in listed]
    if got != unfollowed:
        errors.append('recordings not followed %r, table of changes %r' % (got, unfollowed))
    changed = sum(1 for s in want if s['rank'] < 3)
    count = section.find('.//%sstrong[@id="ch-count"]' % NS)
    stated = '%d of %d %s changed' % (changed, len(want), 'ear' if len(want) == 1 else 'ears')
    if count is None or text_of(count) != stated:
        errors.append('count %r, table of changes %r' % (None if count is None else text_of(count), stated))
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
