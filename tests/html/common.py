"""What the page's checks share: the run's CSV table, and its figures as
the program's floats."""
import csv
import struct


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


def no_power(r):
    """Whether the band of CSV row r had no power: A+B or A-B at -99."""
    return any(r[k] != '' and f32(r[k]) == -99.0 for k in ('apb_db', 'amb_db'))
