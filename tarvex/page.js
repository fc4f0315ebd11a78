// The review page of tarvex --html: the review pane (a row's figure and
// band table), sorting by any column, the filters and the criteria. The
// page holds everything without this script; it only adds to it.
(function () {
  'use strict';

  var table = document.getElementById('t');
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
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
    var sn = Array.prototype.map.call(row.querySelectorAll('td.b'), function (td) {
      return number(td.dataset.v);
    });
    var rep = row.dataset.rep.split(' ').map(number);
    return {
      row: row, index: i, sn: sn, rep: rep, met: 0,
      name: row.cells[0].textContent.toLowerCase(),
      ear: row.cells[1].textContent
    };
  });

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
      r.met = met;
      var ok = met >= need;
      if (ok)
        meeting++;
      var cell = r.row.lastElementChild;
      cell.textContent = met + ' of ' + r.sn.length;
      r.row.className = (ok ? 'ok' : 'no') + (r.row === selected ? ' sel' : '');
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
      r.row.hidden = !show;
      if (show)
        n++;
    });
    shown.textContent = n + ' of ' + info.length + ' shown';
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
    var frag = document.createDocumentFragment();
    keyed.forEach(function (e) { frag.appendChild(e.r.row); });
    body.appendChild(frag);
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
    paneName.textContent = link.textContent;
    // The figure is loaded only now, from the link the row carries.
    fig.src = link.getAttribute('href');
    fig.alt = 'figure of ' + link.textContent;
    paneText.textContent = row.dataset.t;
    row.scrollIntoView({ block: 'nearest' });
  }

  function step(delta) {
    var row = selected;
    if (!row) {
      row = delta > 0 ? body.rows[0] : body.rows[body.rows.length - 1];
      while (row && row.hidden)
        row = delta > 0 ? row.nextElementSibling : row.previousElementSibling;
      show(row);
      return;
    }
    do
      row = delta > 0 ? row.nextElementSibling : row.previousElementSibling;
    while (row && row.hidden);
    show(row);
  }

  body.addEventListener('click', function (ev) {
    var row = ev.target.closest('tr');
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
