// The review page of tarvex --html: the review pane (a row's figure and
// band table), sorting by any column, the filters and the criteria. The
// page holds everything without this script; it only adds to it.
(function () {
  'use strict';

  var table = document.getElementById('t');
  // The rows come in groups, a tbody each (the page lays out only the
  // groups in view); each group keeps its number of rows.
  var bodies = Array.prototype.slice.call(table.tBodies);
  var sizes = bodies.map(function (b) { return b.rows.length; });
  var rows = [];
  bodies.forEach(function (b) { rows.push.apply(rows, b.rows); });
  var fig = document.getElementById('fig');
  var paneName = document.getElementById('pane-name');
  var paneText = document.getElementById('pane-text');
  var count = document.getElementById('count');
  var shown = document.getElementById('shown');
  var inputs = {
    sn: document.getElementById('c-sn'),
    rep: document.getElementById('c-rep'),
    n: document.getElementById('c-n')
  };
  var nameFilter = document.getElementById('f-name');
  var earFilter = document.getElementById('f-ear');

  // A figure as the page holds it: the unrounded value in data-v, else
  // the cell's text; NaN when empty.
  function number(text) {
    return text === '' || text === undefined ? NaN : Number(text);
  }

  // Per row: its place in the run, and for the criteria each band's S/N
  // (the cells of class b, in the order of the row's table) and REP.
  var info = rows.map(function (row, i) {
    var sn = [];
    var cells = row.cells;
    for (var c = 9; c < cells.length; c++)
      if (cells[c].classList.contains('b'))
        sn.push(number(cells[c].getAttribute('data-v') || ''));
    var rep = row.getAttribute('data-rep').split(' ').map(number);
    return {
      row: row, index: i, at: i, sn: sn, rep: rep, met: 0, ok: null,
      name: cells[0].textContent.toLowerCase(),
      ear: cells[1].textContent
    };
  });
  // The rows in the order shown, and each row's entry.
  var order = info.slice();
  var entryOf = new Map(info.map(function (r) { return [r.row, r]; }));

  // --- criteria -----------------------------------------------------------
  function criteria() {
    var sn = number(inputs.sn.value.trim());
    var rep = number(inputs.rep.value.trim());
    var need = number(inputs.n.value.trim());
    var meeting = 0;
    info.forEach(function (r) {
      var met = 0;
      for (var k = 0; k < r.sn.length; k++)
        if (r.sn[k] >= sn && r.rep[k] >= rep)
          met++;
      var ok = met >= need;
      if (ok)
        meeting++;
      // Only what changes is written: the rows out of view stay laid aside.
      if (met !== r.met || r.ok === null)
        r.row.lastElementChild.textContent = met + ' of ' + r.sn.length;
      if (ok !== r.ok)
        r.row.className = (ok ? 'ok' : 'no') + (r.row === selected ? ' sel' : '');
      r.met = met;
      r.ok = ok;
    });
    count.textContent = meeting + ' of ' + info.length + ' recordings meet them';
    count.dataset.count = meeting;
  }

  // --- filters ------------------------------------------------------------
  function filter() {
    var text = nameFilter.value.toLowerCase();
    var ear = earFilter.value;
    var n = 0;
    info.forEach(function (r) {
      var show = r.name.indexOf(text) >= 0 && (ear === '' || r.ear === ear);
      if (r.row.hidden === show)
        r.row.hidden = !show;
      if (show)
        n++;
    });
    shown.textContent = n + ' of ' + info.length + ' shown';
    heights();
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

  // --- sorting ------------------------------------------------------------
  var sortedBy = null;
  var ascending = true;

  function key(r, c, numeric) {
    if (c === 'm')
      return r.met;
    var cell = r.row.cells[c];
    if (cell.dataset.v !== undefined)
      return Number(cell.dataset.v);
    var text = cell.textContent;
    if (text === '')
      return null;
    return numeric ? Number(text) : text;
  }

  function sort(th) {
    var c = th.dataset.c === 'm' ? 'm' : Number(th.dataset.c);
    var numeric = c === 'm' || th.dataset.n !== undefined || c >= 6;
    if (sortedBy === th) {
      ascending = !ascending;
    } else {
      if (sortedBy)
        sortedBy.removeAttribute('aria-sort');
      sortedBy = th;
      ascending = true;
    }
    th.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    var keyed = info.map(function (r) { return { r: r, k: key(r, c, numeric) }; });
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

  // --- review -------------------------------------------------------------
  var selected = null;

  function show(row) {
    if (!row)
      return;
    if (selected)
      selected.classList.remove('sel');
    selected = row;
    row.classList.add('sel');
    var link = row.cells[0].querySelector('a');
    paneName.textContent = row.cells[0].textContent;
    if (link) {
      // The figure is loaded only now, from the link the row carries.
      fig.hidden = false;
      fig.src = link.getAttribute('href');
      fig.alt = 'figure of ' + link.textContent;
      paneText.textContent = row.dataset.t;
    } else {
      // No figure was written for this recording: the pane says why.
      fig.hidden = true;
      fig.removeAttribute('src');
      paneText.textContent = 'No figure: ' + row.dataset.nofig + '\n\n' + row.dataset.t;
    }
    row.scrollIntoView({ block: 'nearest' });
  }

  // The next row shown after the selected one (delta 1) or before it (-1);
  // with none selected, the first or the last shown.
  function step(delta) {
    var i = selected ? entryOf.get(selected).at + delta : delta > 0 ? 0 : order.length - 1;
    while (i >= 0 && i < order.length && order[i].row.hidden)
      i += delta;
    show(i >= 0 && i < order.length ? order[i].row : null);
  }

  table.addEventListener('click', function (ev) {
    var row = ev.target.closest('tbody > tr');
    if (!row)
      return;
    // A plain click on the file's link shows the figure here; with a
    // modifier key the link opens as links do.
    if (ev.target.closest('a')) {
      if (ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.button !== 0)
        return;
      ev.preventDefault();
    }
    show(row);
  });

  table.tHead.addEventListener('click', function (ev) {
    var th = ev.target.closest('th[data-c]');
    if (th)
      sort(th);
  });

  document.addEventListener('keydown', function (ev) {
    var tag = ev.target.tagName;
    if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA' || ev.altKey || ev.ctrlKey || ev.metaKey)
      return;
    if (ev.key === 'ArrowDown' || ev.key === 'j') {
      step(1);
      ev.preventDefault();
    } else if (ev.key === 'ArrowUp' || ev.key === 'k') {
      step(-1);
      ev.preventDefault();
    }
  });

  Object.keys(inputs).forEach(function (k) { inputs[k].addEventListener('input', criteria); });
  nameFilter.addEventListener('input', filter);
  earFilter.addEventListener('change', filter);
  document.getElementById('controls').addEventListener('submit', function (ev) { ev.preventDefault(); });

  document.documentElement.classList.add('js');
  document.getElementById('controls').hidden = false;
  criteria();
  filter();
})();
