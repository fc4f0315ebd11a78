"""What the page's checks share: the run's CSV table, its figures as the
program's floats, what the page should show of each, and the page's
columns as its headings describe them."""
import csv
import struct

DASH = '\u2013'
# The criteria the page opens with.
CRITERIA = (6.0, 70.0, 3)


def f32(text):
    """The float the CSV's shortest form stands for, as a double."""
    return struct.unpack('f', struct.pack('f', float(text)))[0]


def read_csv(path):
    """The files of the table in the run's order, and each file's rows."""
    files, by_file = [], {}
    with open(path, newline='', encoding='utf-8') as f:
        for row in csv.DictReader(f):
            if row['file'] not in by_file:
                files.append(row['file'])
                by_file[row['file']] = []
            by_file[row['file']].append(row)
    return files, by_file


def value(r, key):
    """A figure of CSV row r as the CSV holds it (double), None where empty."""
    return None if r[key] == '' else float(r[key])


def rounded(r, key):
    """A figure as the report rounds it; a dash where the CSV is empty."""
    return DASH if r[key] == '' else '%.1f' % f32(r[key])


def no_response(rows):
    """Whether A+B and A-B of every band of a file had no power (no level)."""
    return all(r['apb_db'] == '' and r['amb_db'] == '' for r in rows[1:])


def meets(r, criteria=CRITERIA):
    sn, rep = value(r, 'sn_db'), value(r, 'rep_pct')
    return sn is not None and rep is not None and sn >= criteria[0] and rep >= criteria[1]


def bands_meeting(rows, criteria=CRITERIA):
    return sum(1 for r in rows[1:] if meets(r, criteria))


def khz(hz):
    s = '%d' % (hz // 1000)
    if hz % 1000:
        s += ('.%03d' % (hz % 1000)).rstrip('0')
    return s


def group_key(rows):
    """The summary's group of a file: band table, transform length, rate."""
    r = rows[0]
    return (r['table'], int(r['nfft']), int(r['rate_hz']))


TABLE_SIZES = {'wide': 1, 'octave': 4, '1-kHz': 5, 'third-octave': 12}


def group_caption(key, files_rows):
    """The caption a group's panels should have: "octave bands, 4096 points,
    25 kHz: 120 recordings"."""
    table, nfft, rate = key
    same = all(int(rows[0]['npts']) == nfft for rows in files_rows)
    n = len(files_rows)
    return '%s %s, %d%s, %s kHz: %d %s' % (
        table, 'band' if TABLE_SIZES[table] == 1 else 'bands', nfft, ' points' if same else '-point transform',
        khz(rate), n, 'recording' if n == 1 else 'recordings')


def groups_of(files, by_file):
    """The run's groups in the page's order, each with its files in order."""
    groups = {}
    for f in files:
        groups.setdefault(group_key(by_file[f]), []).append(f)
    return sorted(groups.items(), key=lambda kv: (TABLE_SIZES[kv[0][0]], kv[0][1], kv[0][2]))


def page_data(raw):
    """The run's description that a page holds (its script element #run,
    JSON), decoded here on its own: per recording in the study's order a
    dict of its name, link (None without one), why it has no figure,
    subject, ear, date, day (None: no date), points, group (its index and
    the group's table and rate), the end of its name that its cell keeps
    whole, whether it has no response, its pane's band
    table and its title's facts as whole texts, and the figures it sorts by
    (floats, in the order of the headings' data-at); and the description
    itself."""
    import base64
    import json
    start = raw.index(b'<script type="application/json" id="run">') + len(b'<script type="application/json" id="run">')
    d = json.loads(raw[start:raw.index(b'</script>', start)].decode('utf-8'))
    n = d['n']

    def front(pairs, none=None):
        out, last = [], ''
        for p, s in zip(pairs[0::2], pairs[1::2]):
            if p < 0:
                none(len(out), s)
                out.append(None)
                continue
            # The shared part counts UTF-16 code units.
            units = last.encode('utf-16-le')[:2 * p].decode('utf-16-le')
            last = units + s
            out.append(last)
        return out

    why = {}
    names = front(d['name'])
    hrefs = front(d['href'], lambda i, s: why.__setitem__(i, s))

    def unpacked(packed, i):
        pieces, fields = packed['k'][packed['r'][2 * i]], packed['r'][2 * i + 1].split(' ')
        out, f = '', 0
        for p in pieces:
            if isinstance(p, int):
                out += fields[f].rjust(p)
                f += 1
            else:
                out += p
        return out

    floats = struct.unpack('<%df' % (len(base64.b64decode(d['v'])) // 4), base64.b64decode(d['v']))
    recs, at = [], 0
    silent = set(d['silent'])
    cuts = {i: units for i, units in d['cut']}

    def kept(i, name):
        """The end of the name its cell keeps whole: after its last "/", or
        the page's own length of it, in UTF-16 code units."""
        if i not in cuts:
            return name[name.rfind('/') + 1:]
        u = name.encode('utf-16-le')
        return u[len(u) - 2 * cuts[i]:].decode('utf-16-le')

    for i in range(n):
        g = d['groups'][d['g'][i]]
        nb = TABLE_SIZES[g['table']]
        count = 3 + 2 * nb
        day = d['date']['day'][d['date']['i'][i]]
        recs.append({'name': names[i], 'href': hrefs[i], 'nofig': why.get(i), 'subject': d['subject']['d'][d['subject']['i'][i]],
                     'ear': 'Left' if d['ear'][i] == 'L' else 'Right', 'date': d['date']['d'][d['date']['i'][i]],
                     'day': day, 'npts': d['npts'][i], 'group': d['g'][i], 'table': g['table'], 'rate': g['rate'],
                     'kept': kept(i, names[i]), 'silent': i in silent, 'pane': unpacked(d['pane'], i), 'facts': unpacked(d['facts'], i),
                     'values': list(floats[at:at + count])})
        at += count
    if at != len(floats):
        raise ValueError('%d figures for %d recordings' % (len(floats), n))
    return recs, d
