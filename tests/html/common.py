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
