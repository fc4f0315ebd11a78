// The review page of tarvex --html: the table of the recordings, drawn
// where the reader looks from the run's description that the page holds,
// the review pane (a recording's figure and band table), sorting by any
// column (by mouse or keyboard), the filters with the summary that follows
// them, and the criteria.
//
// The description (the script element #run, JSON) holds the recordings in
// the study's order, a recording's place in it its number everywhere on
// the page: typed columns (each recording's group, ear, points, name,
// figure's link, subject, date and the day it names), its pane's band table
// and its title's facts (skeletons and fields), and the figures it sorts
// by (float32, base64). The table holds the rows in view alone (and a few
// beyond): sorting and filtering reorder a list of numbers, never the page,
// so that 100 recordings and 100,000 cost the same to scroll.
//
// The table says what each column is: every column's own heading carries
// its kind (data-kind), its place in a row (data-i), where it finds its
// cell in the description (data-src) and how it shows it (data-show), how
// it sorts (data-sort: by its text, the number it shows, its figure, its
// day or the bands meeting the criteria), for a figure its place among the
// recording's figures (data-at), and for a band its table and band. The
// script knows no column by its number.
(function () {
  'use strict';

  var table = document.getElementById('t');
  var list = document.getElementById('list');
  var body = table.tBodies[0];
  var pane = document.getElementById('pane');
  var fig = document.getElementById('fig');
  var paneName = document.getElementById('pane-name');
  var paneTitle = document.getElementById('pane-title');
  var paneText = document.getElementById('pane-text');
  var count = document.getElementById('count');
  var shownCount = document.getElementById('shown');
  var inputs = {
    sn: document.getElementById('c-sn'),
    rep: document.getElementById('c-rep'),
    n: document.getElementById('c-n')
  };
  var nameFilter = document.getElementById('f-name');
  var subjectFilter = document.getElementById('f-subject');
  var earFilter = document.getElementById('f-ear');

  function each(nodes, f) { return Array.prototype.map.call(nodes, f); }

  // A figure as the page writes it; NaN when empty.
  function number(text) {
    return text === '' || text === undefined ? NaN : Number(text);
  }

  // A figure as the report rounds it (C's "%.1f": the nearest tenth, a tie
  // to the even one, "-0.0" for a negative figure that rounds to zero), or
  // the dash where it is no measurement. A float's tenfold is exact in a
  // double, so the tie is found exactly.
  var DASH = '\u2013';
  function figureText(v) {
    if (v !== v)
      return DASH;
    if (v === Infinity || v === -Infinity)
      return v > 0 ? 'inf' : '-inf';
    var neg = v < 0 || (v === 0 && 1 / v < 0);
    var t = Math.abs(v) * 10, q = Math.floor(t), d = t - q;
    if (d > 0.5 || (d === 0.5 && q % 2 === 1))
      q++;
    if (q >= 9007199254740992) {
      var b = BigInt(q);
      return (neg ? '-' : '') + String(b / 10n) + '.' + String(b % 10n);
    }
    return (neg ? '-' : '') + Math.floor(q / 10) + '.' + (q % 10);
  }

  // --- the run's description ------------------------------------------------
  var run = (function () {
    var el = document.getElementById('run');
    var d = JSON.parse(el.textContent);
    // The page's own copy of the text is no longer needed.
    el.textContent = '';
    return d;
  })();
  var n = run.n;

  // A column of texts each given against the one before it: the length of
  // what they share, then the rest.
  function frontDecoded(pairs, out, none) {
    var last = '';
    for (var i = 0, k = 0; k < pairs.length; i++, k += 2) {
      if (pairs[k] < 0) {
        none(i, pairs[k + 1]);
        out.push(null);
        continue;
      }
      last = last.slice(0, pairs[k]) + pairs[k + 1];
      out.push(last);
    }
    return out;
  }
  var names = frontDecoded(run.name, [], function () {});
  var noFigure = {};
  var hrefs = frontDecoded(run.href, [], function (i, why) { noFigure[i] = why; });
  // Where the end of a name kept whole begins: after its last "/", or
  // where the page says.
  var cuts = {};
  run.cut.forEach(function (c) { cuts[c[0]] = c[1]; });
  var silent = new Uint8Array(n);
  run.silent.forEach(function (i) { silent[i] = 1; });

  function isLeft(i) { return run.ear.charCodeAt(i) === 76; }
  function groupOf(i) { return run.groups[run.g[i]]; }
  function subjectOf(i) { return run.subject.d[run.subject.i[i]]; }
  function dateText(i) { return run.date.d[run.date.i[i]]; }
  function dayOf(i) {
    var d = run.date.day[run.date.i[i]];
    return d === null ? NaN : d;
  }

  // Floats written as base64 of their little-endian bytes.
  function float32s(base64) {
    var bytes = atob(base64), n8 = bytes.length, buf = new ArrayBuffer(n8 - n8 % 4);
    var u8 = new Uint8Array(buf);
    for (var k = 0; k < u8.length; k++)
      u8[k] = bytes.charCodeAt(k);
    if (new Uint8Array(new Uint16Array([1]).buffer)[0] === 1)
      return new Float32Array(buf);
    var view = new DataView(buf), f = new Float32Array(buf.byteLength / 4);
    for (var j = 0; j < f.length; j++)
      f[j] = view.getFloat32(4 * j, true);
    return f;
  }
  // The figures, float32 in the order of each recording's headings.
  var values = float32s(run.v);
  run.v = null;

  // A text of the pane or the facts, put together again from its skeleton
  // and its fields.
  function unpacked(packed, i) {
    var pieces = packed.k[packed.r[2 * i]], fields = packed.r[2 * i + 1].split(' '), out = '', f = 0;
    for (var k = 0; k < pieces.length; k++)
      out += typeof pieces[k] === 'number' ? fields[f++].padStart(pieces[k]) : pieces[k];
    return out;
  }

  // --- the columns ----------------------------------------------------------
  var columns = each(table.tHead.querySelectorAll('th[data-kind]'), function (th) {
    return {
      th: th,
      kind: th.dataset.kind,
      i: Number(th.dataset.i),
      src: th.dataset.src,
      show: th.dataset.show,
      sort: th.dataset.sort,
      at: th.dataset.at === undefined ? -1 : Number(th.dataset.at),
      table: th.dataset.table === undefined ? null : th.dataset.table,
      band: Number(th.dataset.band || 0)
    };
  });
  function column(kind) {
    return columns.filter(function (c) { return c.kind === kind; })[0];
  }
  var col = { file: column('file') };
  // Per band table: its bands in order, each with its S/N and REP columns.
  var bandsOf = {};
  columns.forEach(function (c) {
    if (c.kind !== 'band-sn' && c.kind !== 'band-rep')
      return;
    var bands = bandsOf[c.table] || (bandsOf[c.table] = []);
    var b = bands[c.band - 1] || (bands[c.band - 1] = {});
    b[c.kind === 'band-sn' ? 'sn' : 'rep'] = c;
  });
  // Where each recording's figures begin: those of every recording's
  // columns, then those of its band table's.
  var common = columns.filter(function (c) { return c.at >= 0 && c.table === null; }).length;
  var from = new Uint32Array(n + 1);
  for (var r = 0; r < n; r++)
    from[r + 1] = from[r] + common + 2 * (bandsOf[groupOf(r).table] || []).length;

  function bandsOfRecording(i) { return bandsOf[groupOf(i).table] || []; }
  // The figure of column c for recording i: NaN for a band of another table.
  function figure(i, c) {
    if (c.table !== null && c.table !== groupOf(i).table)
      return NaN;
    return values[from[i] + c.at];
  }

  // What column c shows of recording i, as text.
  function cellText(i, c) {
    switch (c.src) {
    case 'name': return names[i];
    case 'subject': return subjectOf(i);
    case 'ear': return isLeft(i) ? 'Left' : 'Right';
    case 'date': return dateText(i);
    case 'npts': return String(run.npts[i]);
    case 'rate': return String(groupOf(i).rate);
    case 'table': return groupOf(i).table;
    case 'v':
      return c.table !== null && c.table !== groupOf(i).table ? '' : figureText(figure(i, c));
    case 'silent': return meetingText(i);
    }
    return '';
  }

  // --- criteria -------------------------------------------------------------
  function criteriaOf(get) {
    return { sn: number(get(inputs.sn)), rep: number(get(inputs.rep)), n: number(get(inputs.n)) };
  }
  var crit = criteriaOf(function (el) { return el.defaultValue; });
  var met = new Uint16Array(n), ok = new Uint8Array(n);

  function evaluate() {
    var meeting = 0;
    for (var i = 0; i < n; i++) {
      var m = 0, bands = bandsOfRecording(i), at = from[i];
      for (var k = 0; k < bands.length; k++)
        if (values[at + bands[k].sn.at] >= crit.sn && values[at + bands[k].rep.at] >= crit.rep)
          m++;
      met[i] = m;
      ok[i] = m >= crit.n ? 1 : 0;
      meeting += ok[i];
    }
    return meeting;
  }
  evaluate();

  function meetingText(i) {
    return silent[i] ? 'no response' : met[i] + ' of ' + bandsOfRecording(i).length;
  }

  // The colour step of a band's S/N: below 0, 0 to 3, 3 to 6, 6 to 10, 10
  // to 20, and 20 dB or more.
  function snStep(v) {
    return v < 0 ? 's0' : v < 3 ? 's1' : v < 6 ? 's2' : v < 10 ? 's3' : v < 20 ? 's4' : 's5';
  }

  // The classes of column c's cell for recording i: a band's S/N its step,
  // "y" where the band meets the criteria and "lo" below its criterion; a
  // band's REP "lo" below its own; "nr" for no response.
  function cellClass(i, c) {
    if (c.show === 'sn') {
      var v = figure(i, c);
      if (v !== v)
        return '';
      var rep = values[from[i] + bandsOfRecording(i)[c.band - 1].rep.at];
      return snStep(v) + (v >= crit.sn && rep >= crit.rep ? ' y' : '') + (v < crit.sn ? ' lo' : '');
    }
    if (c.show === 'rep')
      return figure(i, c) < crit.rep ? 'lo' : '';
    if (c.show === 'meeting')
      return silent[i] ? 'nr' : '';
    return '';
  }

  function criteria() {
    crit = criteriaOf(function (el) { return el.value.trim(); });
    var meeting = evaluate();
    count.textContent = meeting + ' of ' + n + ' recordings meet them';
    count.dataset.count = meeting;
    redrawRows();
  }

  // --- the order shown ------------------------------------------------------
  var sorted = []; // every recording, in the order of the sort
  for (var s = 0; s < n; s++)
    sorted.push(s);
  var shown = sorted; // those the filters show, in that order
  var visible = new Uint8Array(n).fill(1);

  // --- the rows in view -----------------------------------------------------
  var rowHeight = 24;
  var drawn = []; // the rows in the table, each showing recording tr.rec
  var version = 0; // counts the changes of what a row shows
  var selected = -1; // the recording in review
  var BEYOND = 8; // rows drawn above and below those in view

  // A row for the cells of every column: the file's name as the link to
  // its figure, its head in a span that the style shortens.
  function newRow() {
    var tr = document.createElement('tr');
    columns.forEach(function (c) {
      if (c.show === 'name') {
        var th = document.createElement('th');
        var a = document.createElement('a');
        var head = document.createElement('span');
        head.className = 'h';
        a.appendChild(head);
        a.appendChild(document.createTextNode(''));
        th.appendChild(a);
        tr.appendChild(th);
      } else {
        tr.appendChild(document.createElement('td'));
      }
    });
    tr.rec = -1;
    tr.at = -1;
    return tr;
  }

  function fillRow(tr, i) {
    tr.rec = i;
    tr.drawn = version;
    tr.dataset.i = i;
    tr.className = (ok[i] ? 'ok' : 'no') + (i === selected ? ' sel' : '');
    var cells = tr.cells;
    for (var k = 0; k < columns.length; k++) {
      var c = columns[k], cell = cells[c.i];
      if (c.show === 'name') {
        var a = cell.firstChild, name = names[i];
        var cut = cuts[i] !== undefined ? name.length - cuts[i] : name.lastIndexOf('/') + 1;
        a.firstChild.textContent = name.slice(0, cut);
        a.firstChild.hidden = cut === 0;
        a.lastChild.data = name.slice(cut);
        if (hrefs[i] === null)
          a.removeAttribute('href');
        else
          a.setAttribute('href', hrefs[i]);
        continue;
      }
      var text = cellText(i, c), cls = cellClass(i, c);
      if (cell.textContent !== text)
        cell.textContent = text;
      if (cell.className !== cls)
        cell.className = cls;
    }
    return tr;
  }

  // The page printed holds every row shown, up to PRINT_ROWS of them
  // (beyond, the rows in view, and a line that says so); they are drawn for
  // the print and let go after it.
  var PRINT_ROWS = 5000;
  var printing = false;
  var printNote = document.createElement('p');
  printNote.id = 'print-note';
  printNote.hidden = true;
  list.parentNode.insertBefore(printNote, list);

  // Draws the rows in the list's view, and a few beyond (or, for a print,
  // every row shown).
  function draw() {
    var box = list.getBoundingClientRect();
    // The place in the list of the view's top (under the headings).
    var y = box.top + list.clientTop - body.getBoundingClientRect().top;
    var first = Math.max(0, Math.min(shown.length, Math.floor(y / rowHeight) - BEYOND));
    var last = Math.min(shown.length, Math.ceil((y + list.clientHeight) / rowHeight) + BEYOND);
    if (last < first)
      last = first;
    var whole = printing && shown.length <= PRINT_ROWS;
    if (whole) {
      first = 0;
      last = shown.length;
    }
    printNote.hidden = !printing || whole;
    printNote.textContent = printNote.hidden ? '' : 'The table shows ' + shown.length + ' recordings, more than ' +
      PRINT_ROWS + ': this print holds the rows in view; filter the table to print it whole.';
    body.style.height = shown.length * rowHeight + 'px';
    body.style.paddingTop = first * rowHeight + 'px';
    // A row that stays in view keeps its element (and the focus in it).
    var kept = new Map(), free = [];
    drawn.forEach(function (tr) {
      var at = tr.at;
      if (at >= first && at < last && shown[at] === tr.rec)
        kept.set(tr.rec, tr);
      else
        free.push(tr);
    });
    var next = [];
    for (var p = first; p < last; p++) {
      var i = shown[p], tr = kept.get(i) || free.pop() || newRow();
      tr.at = p;
      if (tr.rec !== i || tr.drawn !== version)
        fillRow(tr, i);
      next.push(tr);
    }
    free.forEach(function (tr) { body.removeChild(tr); });
    // In their order, moving only those out of place.
    var before = body.firstChild;
    next.forEach(function (tr) {
      if (tr !== before)
        body.insertBefore(tr, before);
      else
        before = before.nextSibling;
    });
    drawn = next;
  }

  // Draws every row again (the criteria or the selection changed).
  function redrawRows() {
    version++;
    draw();
  }

  var pending = false;
  function drawSoon() {
    if (pending)
      return;
    pending = true;
    requestAnimationFrame(function () {
      pending = false;
      draw();
    });
  }
  list.addEventListener('scroll', drawSoon, { passive: true });
  window.addEventListener('beforeprint', function () {
    printing = true;
    draw();
  });
  window.addEventListener('afterprint', function () {
    printing = false;
    draw();
  });
  window.addEventListener('scroll', drawSoon, { passive: true });
  window.addEventListener('resize', drawSoon);

  // The row that shows recording i, if it is drawn.
  function rowOf(i) {
    for (var k = 0; k < drawn.length; k++)
      if (drawn[k].rec === i)
        return drawn[k];
    return null;
  }

  // --- filters and the summary that follows them --------------------------
  var lowNames = null, lowSubjects = null;

  function filter() {
    var text = nameFilter.value.toLowerCase();
    var subject = subjectFilter.value.trim().toLowerCase();
    var ear = earFilter.value;
    if (!lowNames) {
      lowNames = names.map(function (t) { return t.toLowerCase(); });
      lowSubjects = run.subject.d.map(function (t) { return t.toLowerCase(); });
    }
    var left = ear === 'Left', any = ear === '';
    for (var i = 0; i < n; i++)
      visible[i] = (text === '' || lowNames[i].indexOf(text) >= 0) &&
        (subject === '' || lowSubjects[run.subject.i[i]].indexOf(subject) >= 0) && (any || isLeft(i) === left) ? 1 : 0;
    shown = sorted.filter(function (i) { return visible[i] === 1; });
    shownCount.textContent = shown.length + ' of ' + n + ' shown';
    summary();
    // A recording the filters hide leaves the pane.
    if (selected >= 0 && !visible[selected])
      deselect();
    draw();
  }

  // The summary's groups, each with its two panels and the geometry the
  // page drew them with (data-geo: x0, column, y0, height, lo, hi, the most
  // dots of a band and ear, the histogram's bars; then where a band's marks
  // stand in its column, as the page's summary lays them out: the dots of
  // the left and the right ear, the width of their spread, the bars' and
  // medians' start for each ear and their length, the step of the spread,
  // the shortest bar).
  var groups = each(document.querySelectorAll('#summary figure.group'), function (f) {
    var cap = f.querySelector('.n');
    return {
      g: Number(f.dataset.g),
      table: f.dataset.table,
      n: cap,
      total: Number(cap.dataset.n),
      panels: each(f.querySelectorAll('svg.panel'), function (svg) {
        var geo = svg.dataset.geo.split(' ').map(Number);
        var p = {
          rep: svg.dataset.k === 'rep',
          x0: geo[0], col: geo[1], y0: geo[2], h: geo[3], lo: geo[4], hi: geo[5], limit: geo[6], bins: geo[7],
          at: { dotL: geo[8], dotR: geo[9], spread: geo[10], barL: geo[11], barR: geo[12], len: geo[13],
            step: geo[14], least: geo[15] },
          paths: {}
        };
        ['dl', 'hl', 'ml', 'dr', 'hr', 'mr'].forEach(function (k) { p.paths[k] = svg.querySelector('path.' + k); });
        return p;
      })
    };
  });

  // A coordinate to a tenth, halves away from zero, as the page writes it.
  function tenths(v) {
    var q = Math.floor(Math.abs(v) * 10 + 0.5);
    return (v < 0 && q > 0 ? '-' : '') + Math.floor(q / 10) + '.' + (q % 10);
  }

  function hline(x, y, len) {
    return 'M' + tenths(x) + ' ' + tenths(y) + 'h' + tenths(len);
  }

  // The middle value, or the mean of the two middle ones.
  function median(v) {
    v.sort();
    var m = v.length >> 1;
    return v.length % 2 === 1 ? v[m] : (v[m - 1] + v[m]) / 2;
  }

  // The marks of one panel for the recordings of its group shown (in the
  // run's order), drawn by the rules the page drew them with.
  function drawPanel(p, members, bands) {
    var nb = bands.length, at = p.at;
    function y(v) { return p.y0 + p.h - (v - p.lo) / (p.hi - p.lo) * p.h; }
    [true, false].forEach(function (left) {
      var values_ = [], jitters = [];
      for (var k = 0; k <= nb; k++) {
        values_.push([]);
        jitters.push([]);
      }
      var i = 0;
      members.forEach(function (r) {
        if (isLeft(r) !== left)
          return;
        var jitter = (i++ * at.step) % 1;
        for (var k = 1; k <= nb; k++) {
          var b = bands[k - 1];
          var v = values[from[r] + (p.rep ? b.rep : b.sn).at];
          if (isFinite(v)) {
            values_[k].push(v);
            jitters[k].push(jitter);
          }
        }
      });
      var dots = '', bars = '', medians = '';
      for (var k = 1; k <= nb; k++) {
        var v = values_[k];
        if (v.length === 0)
          continue;
        var start = p.x0 + p.col * (k - 1);
        if (v.length <= p.limit) {
          for (var j = 0; j < v.length; j++)
            dots += hline(start + (left ? at.dotL : at.dotR) * p.col + jitters[k][j] * at.spread * p.col, y(v[j]), 0);
        } else {
          var counts = new Array(p.bins).fill(0);
          v.forEach(function (x) {
            var b = Math.floor((x - p.lo) / (p.hi - p.lo) * p.bins);
            counts[Math.min(Math.max(b, 0), p.bins - 1)]++;
          });
          var most = Math.max.apply(null, counts);
          for (var b = 0; b < p.bins; b++)
            if (counts[b] > 0)
              bars += hline(start + (left ? at.barL : at.barR) * p.col, p.y0 + p.h - (b + 0.5) * (p.h / p.bins),
                            Math.max(at.least, at.len * p.col * counts[b] / most));
        }
        medians += hline(start + (left ? at.barL : at.barR) * p.col, y(median(Float64Array.from(v))), at.len * p.col);
      }
      var s = left ? 'l' : 'r';
      [['d', dots], ['h', bars], ['m', medians]].forEach(function (m) {
        var path = p.paths[m[0] + s];
        if (path.getAttribute('d') !== m[1])
          path.setAttribute('d', m[1]);
      });
    });
  }

  function summary() {
    var members = groups.map(function () { return []; });
    var place = {};
    groups.forEach(function (g, k) { place[g.g] = k; });
    for (var i = 0; i < n; i++)
      if (visible[i])
        members[place[run.g[i]]].push(i);
    groups.forEach(function (g, k) {
      var total = g.total + (g.total === 1 ? ' recording' : ' recordings');
      g.n.textContent = members[k].length === g.total ? total : members[k].length + ' of ' + total;
      g.panels.forEach(function (p) { drawPanel(p, members[k], bandsOf[g.table] || []); });
    });
  }

  // --- sorting --------------------------------------------------------------
  var sortedBy = null;
  var ascending = true;
  var collator = new Intl.Collator();

  // Each recording's key in column c: a number (NaN when empty) or a text
  // (null when empty).
  function keys(c) {
    var k = new Array(n);
    for (var i = 0; i < n; i++) {
      if (c.sort === 'meeting')
        k[i] = met[i];
      else if (c.sort === 'value')
        k[i] = figure(i, c);
      else if (c.sort === 'day')
        k[i] = dayOf(i);
      else if (c.sort === 'number')
        k[i] = number(cellText(i, c));
      else {
        var t = cellText(i, c);
        k[i] = t === '' ? null : t;
      }
    }
    return k;
  }

  function sort(c) {
    var numeric = c.sort !== 'text';
    if (sortedBy === c) {
      ascending = !ascending;
    } else {
      if (sortedBy)
        sortedBy.th.removeAttribute('aria-sort');
      sortedBy = c;
      ascending = true;
    }
    c.th.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    var k = keys(c), up = ascending ? 1 : -1;
    var order = [];
    for (var i = 0; i < n; i++)
      order.push(i);
    order.sort(function (x, y) {
      // Empty cells last in either direction; ties in the run's order.
      var a = k[x], b = k[y];
      var ex = a === null || (numeric && a !== a);
      var ey = b === null || (numeric && b !== b);
      if (ex || ey)
        return ex === ey ? x - y : ex ? 1 : -1;
      var d = numeric ? (a < b ? -1 : a > b ? 1 : 0) : collator.compare(a, b);
      return d !== 0 ? d * up : x - y;
    });
    sorted = order;
    shown = sorted.filter(function (i) { return visible[i] === 1; });
    draw();
  }

  // --- review ---------------------------------------------------------------

  // Keeps the row of recording i in view in the table, scrolling it up or
  // down only (the table keeps its place sideways).
  function reveal(i) {
    var at = shown.indexOf(i);
    if (at < 0)
      return;
    var box = list.getBoundingClientRect();
    var y = body.getBoundingClientRect().top + at * rowHeight - (box.top + list.clientTop);
    var top = table.tHead.getBoundingClientRect().height, bottom = list.clientHeight;
    if (y < top)
      list.scrollTop -= top - y;
    else if (y + rowHeight > bottom)
      list.scrollTop += y + rowHeight - bottom;
    draw();
  }

  // Shows recording i in the pane.
  function showRecording(i) {
    if (i < 0 || i >= n)
      return;
    selected = i;
    redrawRows();
    paneName.textContent = names[i];
    // The facts of the figure's title, as the program formed them.
    paneTitle.textContent = unpacked(run.facts, i);
    var text = unpacked(run.pane, i);
    if (hrefs[i] !== null) {
      // The figure is loaded only now, from the recording's link.
      fig.hidden = false;
      fig.src = hrefs[i];
      fig.alt = 'figure of ' + names[i];
      paneText.textContent = text;
    } else {
      // No figure: the pane says why, where one was asked for.
      fig.hidden = true;
      fig.removeAttribute('src');
      paneText.textContent = noFigure[i] ? 'No figure: ' + noFigure[i] + '\n\n' + text : text;
    }
    pane.classList.toggle('bare', hrefs[i] === null);
    pane.hidden = false;
    reveal(i);
  }

  // Closes the pane; the row stays marked, and the keys go on from it.
  function close() {
    if (pane.hidden)
      return;
    pane.hidden = true;
    if (selected >= 0 && pane.contains(document.activeElement)) {
      var row = rowOf(selected);
      var link = row && row.cells[col.file.i].querySelector('a[href]');
      if (link)
        link.focus();
    }
  }

  function deselect() {
    close();
    selected = -1;
    redrawRows();
  }

  // The next recording shown after the selected one (delta 1) or before it
  // (-1); with none selected, the first or the last shown.
  function step(delta) {
    var at = selected >= 0 ? shown.indexOf(selected) : -1;
    var next = at >= 0 ? at + delta : delta > 0 ? 0 : shown.length - 1;
    if (next >= 0 && next < shown.length)
      showRecording(shown[next]);
  }

  // --- what the section of changes reads of the recordings ----------------
  // recording(i): what the table shows of recording i (its number among
  // the study's members, as the section's data gives it), by the kind of
  // the column: recording(i).text('date'), its name and its figure's link
  // (null without one); showRecording(i) opens it in the pane.
  function recording(i) {
    return {
      name: names[i],
      href: hrefs[i],
      text: function (kind) {
        var c = column(kind);
        return c ? cellText(i, c) : '';
      }
    };
  }

  table.addEventListener('click', function (ev) {
    var row = ev.target.closest('tbody > tr');
    if (!row)
      return;
    // A plain click on the file's link shows the figure here; with a
    // modifier key the link opens as links do.
    if (ev.target.closest('a[href]')) {
      if (ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.button !== 0)
        return;
      ev.preventDefault();
    }
    showRecording(row.rec);
  });

  function headingOf(target) {
    var th = target.closest('th[data-sort]');
    return th ? columns.filter(function (c) { return c.th === th; })[0] : null;
  }

  table.tHead.addEventListener('click', function (ev) {
    var c = headingOf(ev.target);
    if (c)
      sort(c);
  });

  table.tHead.addEventListener('keydown', function (ev) {
    var c = headingOf(ev.target);
    if (c && (ev.key === 'Enter' || ev.key === ' ')) {
      sort(c);
      ev.preventDefault();
    }
  });

  document.getElementById('pane-close').addEventListener('click', close);

  document.addEventListener('keydown', function (ev) {
    var tag = ev.target.tagName;
    if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA' || ev.altKey || ev.ctrlKey || ev.metaKey)
      return;
    if (ev.key === 'Escape') {
      close();
    } else if (ev.key === 'j' || (ev.key === 'ArrowDown' && !pane.hidden)) {
      step(1);
      ev.preventDefault();
    } else if (ev.key === 'k' || (ev.key === 'ArrowUp' && !pane.hidden)) {
      step(-1);
      ev.preventDefault();
    }
  });

  Object.keys(inputs).forEach(function (k) { inputs[k].addEventListener('input', criteria); });
  nameFilter.addEventListener('input', filter);
  subjectFilter.addEventListener('input', filter);
  earFilter.addEventListener('change', filter);
  var controls = document.getElementById('controls');
  controls.addEventListener('submit', function (ev) { ev.preventDefault(); });

  // The section of changes since baseline (page_changes.js, joined in here
  // when the program is built): changes() sets it up.
  /* {{page_changes.js}} */

  document.documentElement.classList.add('js');
  document.getElementById('no-script').hidden = true;
  // The first rows, then the height every row is drawn at.
  draw();
  if (drawn.length > 0 && drawn[0].getBoundingClientRect().height > 0) {
    rowHeight = drawn[0].getBoundingClientRect().height;
    draw();
  }
  controls.hidden = false;
  document.getElementById('criteria-text').hidden = true;
  columns.forEach(function (c) { c.th.tabIndex = 0; });
  changes();
  // A form the browser filled in again (on going back to the page) acts.
  if (Object.keys(inputs).some(function (k) { return inputs[k].value !== inputs[k].defaultValue; }))
    criteria();
  if (nameFilter.value !== '' || subjectFilter.value !== '' || earFilter.value !== '')
    filter();
})();
