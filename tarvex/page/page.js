// The review page of tarvex --html: the review pane (a row's figure and
// band table), sorting by any column (by mouse or keyboard), the filters
// with the summary that follows them, and the criteria. The page holds
// everything without this script; it only adds to it.
//
// The table says what each column is: every column's own heading carries
// its kind (data-kind), its place in a row (data-i), how it sorts
// (data-sort: by its text, the number it shows, its value or the bands
// meeting the criteria), for a column sorted by value the place of its
// value among the row's (data-at, in the row's data-v; the figures
// unrounded), and for a band its table and band. The script knows no
// column by its number.
(function () {
  'use strict';

  var table = document.getElementById('t');
  var list = document.getElementById('list');
  // The rows come in groups, a tbody each (the page lays out only the
  // groups in view); each group keeps its number of rows.
  var bodies = Array.prototype.slice.call(table.tBodies);
  var sizes = bodies.map(function (b) { return b.rows.length; });
  var pane = document.getElementById('pane');
  var fig = document.getElementById('fig');
  var paneName = document.getElementById('pane-name');
  var paneTitle = document.getElementById('pane-title');
  var paneText = document.getElementById('pane-text');
  var count = document.getElementById('count');
  var shown = document.getElementById('shown');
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

  // --- the columns ----------------------------------------------------------
  var columns = each(table.tHead.querySelectorAll('th[data-kind]'), function (th) {
    return {
      th: th,
      kind: th.dataset.kind,
      i: Number(th.dataset.i),
      sort: th.dataset.sort,
      at: th.dataset.at === undefined ? -1 : Number(th.dataset.at),
      table: th.dataset.table === undefined ? null : th.dataset.table,
      band: Number(th.dataset.band || 0)
    };
  });
  // The columns the script has a part for: the file's name (its link and
  // the name filter), the subject (the subject filter), the ear (the ear
  // filter), the band table of the row
  // (its bands) and the bands meeting the criteria; every column sorts as
  // its heading says.
  function column(kind) {
    return columns.filter(function (c) { return c.kind === kind; })[0];
  }
  var col = {
    file: column('file'), subject: column('subject'), ear: column('ear'), table: column('table'),
    meeting: column('meeting')
  };
  // Per band table: its bands in order, each with its S/N and REP columns.
  var bandsOf = {};
  columns.forEach(function (c) {
    if (c.kind !== 'band-sn' && c.kind !== 'band-rep')
      return;
    var bands = bandsOf[c.table] || (bandsOf[c.table] = []);
    var b = bands[c.band - 1] || (bands[c.band - 1] = {});
    b[c.kind === 'band-sn' ? 'sn' : 'rep'] = c;
  });

  // --- the rows, read when first needed -----------------------------------
  var info = null; // in the run's order
  var order = null; // in the order shown
  var entryOf = null; // each row's entry

  function rows() {
    if (info)
      return info;
    var all = [];
    bodies.forEach(function (b) { all.push.apply(all, b.rows); });
    var defaults = {
      sn: number(inputs.sn.defaultValue), rep: number(inputs.rep.defaultValue), n: number(inputs.n.defaultValue)
    };
    info = all.map(function (row, index) {
      var cells = row.cells;
      var tab = cells[col.table.i].textContent;
      var r = {
        row: row, index: index, at: index,
        v: row.getAttribute('data-v').split(' ').map(number),
        table: tab,
        bands: bandsOf[tab] || [],
        group: Number(row.getAttribute('data-g') || 0),
        name: cells[col.file.i].textContent.toLowerCase(),
        subject: cells[col.subject.i].textContent.toLowerCase(),
        ear: cells[col.ear.i].textContent,
        silent: cells[col.meeting.i].classList.contains('nr')
      };
      // The page shows the marks of its default criteria.
      r.state = evaluate(r, defaults);
      return r;
    });
    order = info.slice();
    entryOf = new Map(info.map(function (r) { return [r.row, r]; }));
    return info;
  }

  // --- criteria -------------------------------------------------------------
  // For each band of the row's table: whether it meets c, whether its S/N
  // and its REP lie below theirs; and how many bands meet c.
  function evaluate(r, c) {
    var met = 0;
    var bands = r.bands.map(function (b) {
      var sn = r.v[b.sn.at], rep = r.v[b.rep.at];
      var y = sn >= c.sn && rep >= c.rep;
      if (y)
        met++;
      return [y, sn < c.sn, rep < c.rep];
    });
    return { met: met, ok: met >= c.n, bands: bands };
  }

  // Writes what differs between two states of a row.
  function mark(r, was, now) {
    var cells = r.row.cells;
    now.bands.forEach(function (b, k) {
      var o = was.bands[k];
      if (o[0] !== b[0] || o[1] !== b[1]) {
        var sn = cells[r.bands[k].sn.i].classList;
        sn.toggle('y', b[0]);
        sn.toggle('lo', b[1]);
      }
      if (o[2] !== b[2])
        cells[r.bands[k].rep.i].classList.toggle('lo', b[2]);
    });
    if (now.met !== was.met && !r.silent)
      cells[col.meeting.i].textContent = now.met + ' of ' + r.bands.length;
    if (now.ok !== was.ok) {
      r.row.classList.toggle('ok', now.ok);
      r.row.classList.toggle('no', !now.ok);
    }
  }

  function criteria() {
    var c = { sn: number(inputs.sn.value.trim()), rep: number(inputs.rep.value.trim()), n: number(inputs.n.value.trim()) };
    var meeting = 0;
    rows().forEach(function (r) {
      var now = evaluate(r, c);
      mark(r, r.state, now);
      r.state = now;
      if (now.ok)
        meeting++;
    });
    count.textContent = meeting + ' of ' + info.length + ' recordings meet them';
    count.dataset.count = meeting;
  }

  // --- filters and the summary that follows them --------------------------
  function filter() {
    var text = nameFilter.value.toLowerCase();
    var subject = subjectFilter.value.trim().toLowerCase();
    var ear = earFilter.value;
    var n = 0;
    rows().forEach(function (r) {
      var show = r.name.indexOf(text) >= 0 && r.subject.indexOf(subject) >= 0 && (ear === '' || r.ear === ear);
      if (r.row.hidden === show)
        r.row.hidden = !show;
      if (show)
        n++;
    });
    shown.textContent = n + ' of ' + info.length + ' shown';
    heights();
    summary();
    // A recording the filters hide leaves the pane.
    if (selected && selected.hidden)
      deselect();
  }

  // Each group's height while out of view: its rows shown.
  function heights() {
    bodies.forEach(function (b) {
      var n = 0;
      for (var i = 0; i < b.rows.length; i++)
        if (!b.rows[i].hidden)
          n++;
      if (b.style.getPropertyValue('--n') !== String(n))
        b.style.setProperty('--n', String(n));
    });
  }

  // The summary's groups, each with its two panels and the geometry the
  // page drew them with (data-geo: x0, column, y0, height, lo, hi, the most
  // dots of a band and ear, the histogram's bars).
  var groups = each(document.querySelectorAll('#summary figure.group'), function (f) {
    var n = f.querySelector('.n');
    return {
      g: Number(f.dataset.g),
      table: f.dataset.table,
      n: n,
      total: Number(n.dataset.n),
      panels: each(f.querySelectorAll('svg.panel'), function (svg) {
        var geo = svg.dataset.geo.split(' ').map(Number);
        var p = {
          rep: svg.dataset.k === 'rep',
          x0: geo[0], col: geo[1], y0: geo[2], h: geo[3], lo: geo[4], hi: geo[5], limit: geo[6], bins: geo[7],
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

  // The marks of one panel for the recordings of its group shown, drawn by
  // the rules the page drew them with.
  function draw(p, members, bands) {
    var nb = bands.length;
    function y(v) { return p.y0 + p.h - (v - p.lo) / (p.hi - p.lo) * p.h; }
    [true, false].forEach(function (left) {
      var values = [], jitters = [];
      for (var k = 0; k <= nb; k++) {
        values.push([]);
        jitters.push([]);
      }
      var i = 0;
      members.forEach(function (r) {
        if ((r.ear === 'Left') !== left)
          return;
        var jitter = (i++ * 0.6180339887) % 1;
        for (var k = 1; k <= nb; k++) {
          var b = bands[k - 1];
          var v = Math.fround(r.v[(p.rep ? b.rep : b.sn).at]);
          if (isFinite(v)) {
            values[k].push(v);
            jitters[k].push(jitter);
          }
        }
      });
      var dots = '', bars = '', medians = '';
      for (var k = 1; k <= nb; k++) {
        var v = values[k];
        if (v.length === 0)
          continue;
        var start = p.x0 + p.col * (k - 1);
        if (v.length <= p.limit) {
          for (var j = 0; j < v.length; j++)
            dots += hline(start + (left ? 0.1 : 0.55) * p.col + jitters[k][j] * 0.35 * p.col, y(v[j]), 0);
        } else {
          var counts = new Array(p.bins).fill(0);
          v.forEach(function (x) {
            var b = Math.floor((x - p.lo) / (p.hi - p.lo) * p.bins);
            counts[Math.min(Math.max(b, 0), p.bins - 1)]++;
          });
          var most = Math.max.apply(null, counts);
          for (var b = 0; b < p.bins; b++)
            if (counts[b] > 0)
              bars += hline(start + (left ? 0.06 : 0.51) * p.col, p.y0 + p.h - (b + 0.5) * (p.h / p.bins),
                            Math.max(0.5, 0.43 * p.col * counts[b] / most));
        }
        medians += hline(start + (left ? 0.06 : 0.51) * p.col, y(median(Float64Array.from(v))), 0.43 * p.col);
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
    groups.forEach(function (g) {
      var members = rows().filter(function (r) { return r.group === g.g && !r.row.hidden; });
      var total = g.total + (g.total === 1 ? ' recording' : ' recordings');
      g.n.textContent = members.length === g.total ? total : members.length + ' of ' + total;
      g.panels.forEach(function (p) { draw(p, members, bandsOf[g.table] || []); });
    });
  }

  // --- sorting --------------------------------------------------------------
  var sortedBy = null;
  var ascending = true;

  // A row's key in column c: a number (NaN when empty) or a text (null
  // when empty); a column sorted by value takes its cell's value from the
  // row's data-v.
  function key(r, c) {
    if (c.sort === 'meeting')
      return r.state.met;
    if (c.sort === 'value')
      return c.table !== null && c.table !== r.table ? NaN : r.v[c.at];
    var text = r.row.cells[c.i].textContent;
    if (c.sort === 'number')
      return number(text);
    return text === '' ? null : text;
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
    var keyed = rows().map(function (r) { return { r: r, k: key(r, c) }; });
    keyed.sort(function (x, y) {
      // Empty cells last in either direction; ties in the run's order.
      var ex = x.k === null || (numeric && isNaN(x.k));
      var ey = y.k === null || (numeric && isNaN(y.k));
      if (ex || ey)
        return ex === ey ? x.r.index - y.r.index : ex ? 1 : -1;
      var d = numeric ? (x.k < y.k ? -1 : x.k > y.k ? 1 : 0) : x.k.localeCompare(y.k);
      if (!ascending)
        d = -d;
      return d !== 0 ? d : x.r.index - y.r.index;
    });
    order = keyed.map(function (e) { return e.r; });
    order.forEach(function (r, i) { r.at = i; });
    // Each group takes its number of rows again, in the new order.
    var next = 0;
    bodies.forEach(function (b, k) {
      var frag = document.createDocumentFragment();
      for (var i = 0; i < sizes[k]; i++)
        frag.appendChild(order[next++].row);
      b.appendChild(frag);
    });
    heights();
  }

  // --- review ---------------------------------------------------------------
  var selected = null;

  function cellText(row, c) {
    return c ? row.cells[c.i].textContent : '';
  }

  // Keeps a row in view in the table, scrolling it up or down only (the
  // table keeps its place sideways).
  function reveal(row) {
    var box = list.getBoundingClientRect();
    var top = box.top + list.clientTop + table.tHead.getBoundingClientRect().height;
    var bottom = box.top + list.clientTop + list.clientHeight;
    var r = row.getBoundingClientRect();
    if (r.top < top)
      list.scrollTop -= top - r.top;
    else if (r.bottom > bottom)
      list.scrollTop += r.bottom - bottom;
  }

  function show(row) {
    if (!row)
      return;
    if (selected)
      selected.classList.remove('sel');
    selected = row;
    row.classList.add('sel');
    var link = row.cells[col.file.i].querySelector('a');
    var href = link.getAttribute('href');
    paneName.textContent = link.textContent;
    // The facts of the figure's title, as the program formed them.
    paneTitle.textContent = row.dataset.f;
    if (href !== null) {
      // The figure is loaded only now, from the link the row carries.
      fig.hidden = false;
      fig.src = href;
      fig.alt = 'figure of ' + link.textContent;
      paneText.textContent = row.dataset.t;
    } else {
      // No figure was written for this recording: the pane says why.
      fig.hidden = true;
      fig.removeAttribute('src');
      paneText.textContent = 'No figure: ' + row.dataset.nofig + '\n\n' + row.dataset.t;
    }
    pane.hidden = false;
    reveal(row);
  }

  // Closes the pane; the row stays marked, and the keys go on from it.
  function close() {
    if (pane.hidden)
      return;
    pane.hidden = true;
    if (selected && pane.contains(document.activeElement)) {
      var link = selected.cells[col.file.i].querySelector('a[href]');
      if (link)
        link.focus();
    }
  }

  function deselect() {
    close();
    if (selected)
      selected.classList.remove('sel');
    selected = null;
  }

  // The next row shown after the selected one (delta 1) or before it (-1);
  // with none selected, the first or the last shown.
  function step(delta) {
    rows();
    var i = selected ? entryOf.get(selected).at + delta : delta > 0 ? 0 : order.length - 1;
    while (i >= 0 && i < order.length && order[i].row.hidden)
      i += delta;
    if (i >= 0 && i < order.length)
      show(order[i].row);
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
    show(row);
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

  // --- changes since baseline ---------------------------------------------
  // The section "Changes since baseline" (with --changes) lists each ear
  // followed over more than one visit (a date), the ears that changed at
  // any visit first. Opening one (a click, Enter or Space on its line)
  // draws its trend beneath it: each band's A+B level, or its change since
  // the baseline, against the days since the baseline, the baseline and
  // the flagged visits marked; each recording opens in the pane from its
  // point or its button, and so does each of the ear's recordings in
  // another group (not drawn: its levels do not compare). Escape closes
  // the pane first, then the trend. A line carries its recordings' places
  // among the recordings (data-rows), their visits (data-visit) and days
  // (data-days), every band's level at each recording (data-apb), each
  // band's flag at each recording (data-flags: b, l, d or -), the bands'
  // labels (data-b) and the places of the ear's recordings in other groups
  // (data-others).
  function changes() {
    var section = document.getElementById('changes');
    var chTable = document.getElementById('ch');
    if (!section || !chTable)
      return;
    var shift = Number(section.dataset.shift);
    var onlyChanged = document.getElementById('f-changed');
    var chShown = document.getElementById('ch-shown');
    var lines = Array.prototype.slice.call(chTable.tBodies[0].rows);
    var SVGNS = 'http://www.w3.org/2000/svg';
    var COLOURS = ['#222222', '#1f5fbf', '#c62828', '#2e7d32', '#8e24aa', '#ef6c00', '#00838f', '#6d4c41',
      '#ad1457', '#558b2f', '#3949ab', '#9e9d24', '#546e7a'];
    var opened = null; // the line open, its trend row and its series
    var mode = 'level';
    var dateCol = column('date');

    function parse(line) {
      var d = line.dataset;
      return {
        rows: d.rows.split(' ').map(Number),
        visit: d.visit.split(' ').map(Number),
        days: d.days.split(' ').map(Number),
        others: d.others ? d.others.split(' ').map(Number) : [],
        apb: d.apb.split(';').map(function (v) { return v.split(' ').map(number); }),
        flags: d.flags.split(' '),
        bands: d.b.split(' ')
      };
    }

    function svg(name, attrs, parent, text) {
      var e = document.createElementNS(SVGNS, name);
      Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
      if (text !== undefined)
        e.textContent = text;
      parent.appendChild(e);
      return e;
    }

    // What a visit's flags say of it: "lost" when a band was lost, else
    // "drop" when one dropped, else "baseline" or nothing.
    function visitFlag(flags) {
      return flags.indexOf('l') >= 0 ? 'lost' : flags.indexOf('d') >= 0 ? 'drop' :
        flags.indexOf('b') >= 0 ? 'baseline' : '';
    }

    // The value drawn of band k at visit v: its level, or its change since
    // the baseline (the difference of two floats, rounded to float).
    function valueOf(s, v, k) {
      var a = s.apb[v][k];
      return mode === 'level' ? a : Math.fround(a - s.apb[0][k]);
    }

    function recording(i) {
      return rows()[i].row;
    }

    function draw(plot, s) {
      while (plot.firstChild)
        plot.removeChild(plot.firstChild);
      var W = Number(plot.getAttribute('width')), H = Number(plot.getAttribute('height'));
      var L = 52, R = 64, T = 40, B = 36;
      var most = Math.max.apply(null, s.days) || 1;
      function x(d) { return L + d / most * (W - L - R); }
      var values = [];
      s.apb.forEach(function (_, v) {
        s.bands.forEach(function (_, k) {
          var y = valueOf(s, v, k);
          if (isFinite(y))
            values.push(y);
        });
      });
      if (mode === 'change')
        values.push(0, -shift);
      var lo = values.length ? Math.min.apply(null, values) : 0;
      var hi = values.length ? Math.max.apply(null, values) : 0;
      var step = hi - lo > 40 ? 10 : 5;
      lo = Math.floor(lo / step) * step;
      hi = Math.ceil(hi / step) * step;
      if (hi - lo < step) {
        lo -= step;
        hi += step;
      }
      function y(v) { return T + (hi - v) / (hi - lo) * (H - T - B); }
      var grid = svg('g', { 'class': 'grid' }, plot);
      for (var t = lo; t <= hi; t += step) {
        svg('line', { x1: L, x2: W - R, y1: y(t), y2: y(t), 'class': t === 0 && mode === 'change' ? 'zero' : 'g' },
            grid);
        svg('text', { x: L - 6, y: y(t) + 4, 'class': 'yl' }, grid, String(t));
      }
      svg('text', { x: 4, y: 13, 'class': 'at' }, grid,
          mode === 'level' ? 'A+B level (dB)' : 'change since baseline (dB)');
      svg('text', { x: (L + W - R) / 2, y: H - 4, 'class': 'xl' }, grid, 'days since the baseline');
      if (mode === 'change') {
        svg('line', { x1: L, x2: W - R, y1: y(-shift), y2: y(-shift), 'class': 'shift' }, grid);
        svg('text', { x: W - R + 4, y: y(-shift) + 4, 'class': 'sl' }, grid, '\u2212' + shift + ' dB');
      }
      // The days of the visits, a label each where there is room.
      var lastLabel = -1e9;
      s.days.forEach(function (d) {
        if (x(d) - lastLabel < 26)
          return;
        lastLabel = x(d);
        svg('text', { x: x(d), y: H - B + 14, 'class': 'xl' }, grid, String(d));
      });
      // The baseline and the flagged visits (a visit: the recordings of one
      // date, flagged by the worst of them), each a line across the plot
      // with its word above it.
      s.flags.forEach(function (f, v) {
        if (v > 0 && s.visit[v] === s.visit[v - 1])
          return;
        var all = '';
        for (var w = v; w < s.flags.length && s.visit[w] === s.visit[v]; w++)
          all += s.flags[w];
        var what = visitFlag(all);
        if (what === '')
          return;
        svg('line', { x1: x(s.days[v]), x2: x(s.days[v]), y1: T - 4, y2: H - B, 'class': 'v ' + what }, grid);
        svg('text', { x: x(s.days[v]), y: T - 8, 'class': 'vl ' + what }, grid, what);
      });
      // Each band: its line through the visits that measured it, a point
      // per visit (larger, and ringed, where flagged), its label at its end
      // (the labels moved apart where the ends meet).
      var ends = [];
      s.bands.forEach(function (label, k) {
        var colour = COLOURS[k % COLOURS.length];
        var d = '', pen = false, end = null;
        s.apb.forEach(function (_, v) {
          var val = valueOf(s, v, k);
          if (!isFinite(val)) {
            pen = false;
            return;
          }
          d += (pen ? 'L' : 'M') + x(s.days[v]).toFixed(1) + ' ' + y(val).toFixed(1);
          pen = true;
          end = [x(s.days[v]), y(val)];
        });
        var g = svg('g', { 'class': 'band', 'data-k': k }, plot);
        svg('path', { d: d, stroke: colour, 'class': k === 0 ? 'line all' : 'line' }, g);
        s.apb.forEach(function (_, v) {
          var val = valueOf(s, v, k);
          if (!isFinite(val))
            return;
          var f = s.flags[v][k];
          var p = svg('circle', {
            cx: x(s.days[v]), cy: y(val), r: f === 'l' || f === 'd' ? 5.5 : 3.2, fill: colour,
            'class': 'pt' + (f === 'l' ? ' lost' : f === 'd' ? ' drop' : ''), 'data-v': v
          }, g);
          svg('title', {}, p, 'visit ' + s.visit[v] + ', day ' + s.days[v] + ': ' + label +
              (label === 'ALL' ? ' ' : ' kHz ') + val.toFixed(1) + ' dB' +
              (f === 'l' ? ' (lost)' : f === 'd' ? ' (drop)' : ''));
        });
        if (end)
          ends.push({ x: end[0] + 8, y: end[1] + 4, colour: colour, g: g, text: label === 'ALL' ? 'ALL' : label + ' kHz' });
      });
      ends.sort(function (a, b) { return a.y - b.y; });
      ends.forEach(function (e, i) {
        if (i > 0 && e.y - ends[i - 1].y < 12)
          e.y = ends[i - 1].y + 12;
        svg('text', { x: e.x, y: e.y, fill: e.colour, 'class': 'bl' }, e.g, e.text);
      });
    }

    function shut(focus) {
      if (!opened)
        return;
      var line = opened.line;
      opened.trend.remove();
      line.classList.remove('open');
      line.setAttribute('aria-expanded', 'false');
      opened = null;
      if (focus)
        line.focus();
    }

    function open(line) {
      shut(false);
      var s = parse(line);
      var trend = document.createElement('tr');
      trend.className = 'trend';
      var td = document.createElement('td');
      td.colSpan = line.cells.length;
      trend.appendChild(td);
      var head = document.createElement('div');
      head.className = 'trend-head';
      var title = document.createElement('strong');
      title.textContent = line.cells[0].textContent + ', ' + line.cells[1].textContent + ' ear: ';
      head.appendChild(title);
      [['level', 'A+B level'], ['change', 'change since baseline']].forEach(function (m) {
        var label = document.createElement('label');
        var radio = document.createElement('input');
        radio.type = 'radio';
        radio.name = 'trend-mode';
        radio.value = m[0];
        radio.checked = mode === m[0];
        label.appendChild(radio);
        label.appendChild(document.createTextNode(' ' + m[1] + ' '));
        head.appendChild(label);
      });
      var shutButton = document.createElement('button');
      shutButton.type = 'button';
      shutButton.className = 'trend-close';
      shutButton.title = 'Close (Escape)';
      shutButton.textContent = 'Close';
      head.appendChild(shutButton);
      td.appendChild(head);
      var plot = document.createElementNS(SVGNS, 'svg');
      plot.setAttribute('class', 'trend-plot');
      plot.setAttribute('width', String(Math.max(480, Math.min(960, line.parentNode.parentNode.clientWidth - 24))));
      plot.setAttribute('height', '300');
      plot.setAttribute('role', 'img');
      plot.setAttribute('aria-label', 'trend of ' + title.textContent);
      td.appendChild(plot);
      // A button per visit: its recording in the pane.
      var list = document.createElement('ol');
      list.className = 'visits';
      s.rows.forEach(function (i, v) {
        var r = recording(i);
        var li = document.createElement('li');
        var b = document.createElement('button');
        b.type = 'button';
        b.dataset.v = v;
        var flag = visitFlag(s.flags[v]);
        b.textContent = 'visit ' + s.visit[v] + ', ' + (dateCol ? r.cells[dateCol.i].textContent : '') +
          ', day ' + s.days[v] + (flag ? ' (' + flag + ')' : '') + ': ' + r.cells[col.file.i].textContent;
        if (flag === 'lost' || flag === 'drop')
          b.classList.add(flag);
        li.appendChild(b);
        list.appendChild(li);
      });
      td.appendChild(list);
      // The ear's recordings in another group: named, each one click from
      // the pane, not drawn.
      if (s.others.length) {
        var other = document.createElement('div');
        other.className = 'others';
        other.appendChild(document.createTextNode(s.others.length === 1 ?
          'Also of this ear, in another group (not drawn: its levels do not compare): ' :
          'Also of this ear, in other groups (not drawn: their levels do not compare): '));
        s.others.forEach(function (i, n) {
          var r = recording(i);
          var b = document.createElement('button');
          b.type = 'button';
          b.dataset.o = n;
          b.textContent = (dateCol ? r.cells[dateCol.i].textContent + ': ' : '') + r.cells[col.file.i].textContent;
          other.appendChild(b);
        });
        td.appendChild(other);
      }
      line.after(trend);
      line.classList.add('open');
      line.setAttribute('aria-expanded', 'true');
      opened = { line: line, trend: trend, s: s, plot: plot };
      draw(plot, s);
      // The ear's line and as much of its trend as fits in view, the line
      // just below the list's headings, which stay over the rows.
      var box = chTable.parentNode;
      var headings = chTable.tHead.getBoundingClientRect().height;
      var at = line.getBoundingClientRect().top - box.getBoundingClientRect().top;
      if (at < headings || trend.getBoundingClientRect().bottom > box.getBoundingClientRect().bottom)
        box.scrollTop += at - headings;
      trend.addEventListener('change', function (ev) {
        if (ev.target.name === 'trend-mode') {
          mode = ev.target.value;
          draw(plot, s);
        }
      });
      trend.addEventListener('click', function (ev) {
        if (ev.target.closest('.trend-close')) {
          shut(true);
          return;
        }
        var at = ev.target.closest('[data-v]');
        if (at)
          show(recording(s.rows[Number(at.getAttribute('data-v'))]));
        var o = ev.target.closest('[data-o]');
        if (o)
          show(recording(s.others[Number(o.getAttribute('data-o'))]));
      });
    }

    function toggle(line) {
      if (opened && opened.line === line)
        shut(true);
      else
        open(line);
    }

    chTable.tBodies[0].addEventListener('click', function (ev) {
      var line = ev.target.closest('tr[data-rows]');
      if (line)
        toggle(line);
    });
    chTable.tBodies[0].addEventListener('keydown', function (ev) {
      var line = ev.target;
      if (line.matches && line.matches('tr[data-rows]') && (ev.key === 'Enter' || ev.key === ' ')) {
        toggle(line);
        ev.preventDefault();
      }
    });
    // Escape closes the pane first (the page's own keys), then the trend.
    document.addEventListener('keydown', function (ev) {
      var t = ev.target;
      if (ev.key !== 'Escape' || !opened || !pane.hidden || t.tagName === 'SELECT' ||
          (t.tagName === 'INPUT' && t.type !== 'radio' && t.type !== 'checkbox'))
        return;
      shut(true);
      ev.preventDefault();
    }, true);

    function filterChanged() {
      var only = onlyChanged.checked, n = 0;
      lines.forEach(function (line) {
        var show = !only || !line.classList.contains('same');
        if (line.hidden === show)
          line.hidden = !show;
        if (show)
          n++;
      });
      chShown.textContent = n + ' of ' + lines.length + ' shown';
      if (opened && opened.line.hidden)
        shut(false);
    }
    onlyChanged.addEventListener('change', filterChanged);
    document.getElementById('ch-controls').addEventListener('submit', function (ev) { ev.preventDefault(); });
    document.getElementById('ch-controls').hidden = false;
    lines.forEach(function (line) {
      line.tabIndex = 0;
      line.setAttribute('aria-expanded', 'false');
    });
    if (onlyChanged.checked)
      filterChanged();
  }
  // --- end of changes since baseline ----------------------------------------

  document.documentElement.classList.add('js');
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
