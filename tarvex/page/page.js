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
  // dots of a band and ear, the histogram's bars; then where a band's marks
  // stand in its column, as the page's summary lays them out: the dots of
  // the left and the right ear, the width of their spread, the bars' and
  // medians' start for each ear and their length, the step of the spread,
  // the shortest bar).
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

  // The marks of one panel for the recordings of its group shown, drawn by
  // the rules the page drew them with.
  function drawPanel(p, members, bands) {
    var nb = bands.length, at = p.at;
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
        var jitter = (i++ * at.step) % 1;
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
    groups.forEach(function (g) {
      var members = rows().filter(function (r) { return r.group === g.g && !r.row.hidden; });
      var total = g.total + (g.total === 1 ? ' recording' : ' recordings');
      g.n.textContent = members.length === g.total ? total : members.length + ' of ' + total;
      g.panels.forEach(function (p) { drawPanel(p, members, bandsOf[g.table] || []); });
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

  // The section of changes since baseline (page_changes.js, joined in here
  // when the program is built): changes() sets it up.
  /* {{page_changes.js}} */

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
