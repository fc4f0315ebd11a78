"""Figures (tarvex --svg) laid out as headless Chromium draws them.

    figure_boxes.py SIZE SVG...

SIZE is the browser window, e.g. 1366x768. Each figure is opened on its
own and checked, with the boxes the browser gives its texts:

- every text lies inside the figure (900 x 600 px);
- no two texts overlap;
- no curve point (of a polyline or polygon) lies inside a legend's box;
- every bar label (class rep or sn) lies inside the frame of its panel and
  covers no bar.

Prints, per figure: "figure PATH", then "title TEXT" per line of its title
(as the browser reads it), and "all-rep TEXT", "all-sn TEXT", "all-stim
TEXT". Failures go to standard error, exit status 1.

Exit status 77 when no browser can be started here.
"""
import os
import shutil
import sys
import tempfile
import urllib.parse

sys.dont_write_bytecode = True  # nothing written into the source tree
from browser import start  # the browser as the page's checks start it

failures = []

# What the browser sees of one figure: its size, every text's box and
# content, the legends' boxes, the frames, and the curves' points (all in
# the figure's pixels: the figure is drawn at 1:1 from the page's top left).
MEASURE = r"""
const svg = document.documentElement;
const origin = svg.getBoundingClientRect();
function box(el) {
  const r = el.getBoundingClientRect();
  return [r.left - origin.left, r.top - origin.top, r.right - origin.left, r.bottom - origin.top];
}
const texts = Array.from(svg.querySelectorAll('text')).map(t => ({
  box: box(t), text: t.textContent, cls: t.getAttribute('class') || ''}));
const legends = Array.from(svg.querySelectorAll('g.legend')).map(box);
const frames = Array.from(svg.querySelectorAll('rect.frame')).map(box);
const bars = Array.from(svg.querySelectorAll('rect.bar')).map(box);
const points = [];
for (const el of svg.querySelectorAll('polyline, polygon')) {
  const m = el.getScreenCTM();
  for (const p of Array.from(el.points)) {
    const q = new DOMPoint(p.x, p.y).matrixTransform(m);
    points.push([q.x - origin.left, q.y - origin.top]);
  }
}
const all = {};
for (const cls of ['all-rep', 'all-sn', 'all-stim']) {
  const el = svg.querySelector('.' + cls);
  all[cls] = el ? el.textContent : null;
}
return {width: origin.width, height: origin.height, texts: texts, legends: legends, frames: frames,
        bars: bars, points: points, all: all};
"""

SLACK = 0.5  # px: what rounding of the boxes may add


def inside(b, outer):
    return (b[0] >= outer[0] - SLACK and b[1] >= outer[1] - SLACK and
            b[2] <= outer[2] + SLACK and b[3] <= outer[3] + SLACK)


def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > SLACK and min(a[3], b[3]) - max(a[1], b[1]) > SLACK


def check_figure(driver, path):
    driver.get('file://' + urllib.parse.quote(os.path.abspath(path)))
    m = driver.execute_script(MEASURE)
    name = os.path.basename(path)

    def fail(what):
        failures.append('%s: %s' % (name, what))

    if (round(m['width']), round(m['height'])) != (900, 600):
        fail('drawn %g x %g px' % (m['width'], m['height']))
    whole = [0, 0, 900, 600]
    texts = m['texts']
    for t in texts:
        if not inside(t['box'], whole):
            fail('text %r at %r leaves the figure' % (t['text'], t['box']))
    for i, a in enumerate(texts):
        for b in texts[i + 1:]:
            if overlap(a['box'], b['box']):
                fail('texts %r %r and %r %r overlap' % (a['text'], a['box'], b['text'], b['box']))
    for g in m['legends']:
        crossed = [p for p in m['points'] if g[0] <= p[0] <= g[2] and g[1] <= p[1] <= g[3]]
        if crossed:
            fail('legend at %r covers %d curve points, e.g. %r' % (g, len(crossed), crossed[0]))
    if not m['legends']:
        fail('no legend')
    for t in texts:
        if set(t['cls'].split()) & {'rep', 'sn'}:
            b = t['box']
            cx, cy = (b[0] + b[2]) / 2, (b[1] + b[3]) / 2
            frame = [f for f in m['frames'] if f[0] <= cx <= f[2] and f[1] <= cy <= f[3]]
            if not frame or not inside(b, frame[0]):
                fail('bar label %r at %r outside its panel' % (t['text'], b))
            for bar in m['bars']:
                if overlap(b, bar):
                    fail('bar label %r at %r covers the bar at %r' % (t['text'], b, bar))

    print('figure', path)
    for t in texts:
        if 'title' in t['cls'].split():
            print('title', t['text'])
    for cls in ('all-rep', 'all-sn', 'all-stim'):
        print(cls, m['all'][cls])


def main():
    w, h = (int(v) for v in sys.argv[1].split('x'))
    profile = tempfile.mkdtemp(prefix='tarvex-chromium-')
    driver = start(True, profile, (w, h))
    try:
        for path in sys.argv[2:]:
            check_figure(driver, path)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
