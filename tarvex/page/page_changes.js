  // --- changes since baseline ---------------------------------------------
  // Joined into page.js's closure when the program is built (at its
  // marker), so that it reads the table's rows (rows(), column()) and opens
  // a recording in the pane (show) as the table does.
  //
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
  var SVGNS = 'http://www.w3.org/2000/svg';
  var TREND_COLOURS = ['#222222', '#1f5fbf', '#c62828', '#2e7d32', '#8e24aa', '#ef6c00', '#00838f', '#6d4c41',
    '#ad1457', '#558b2f', '#3949ab', '#9e9d24', '#546e7a'];

  // What a line carries of its ear.
  function parseSeries(line) {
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

  function svgElement(name, attrs, parent, text) {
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

  // The value drawn of band k at recording v: its level, or its change
  // since the baseline (the difference of two floats, rounded to float).
  function trendValue(s, v, k, mode) {
    var a = s.apb[v][k];
    return mode === 'level' ? a : Math.fround(a - s.apb[0][k]);
  }

  // The trend's scale of values: whole steps of 5 or 10 dB around every
  // value drawn (and, of changes, 0 and minus the shift).
  function trendScale(s, mode, shift) {
    var values = [];
    s.apb.forEach(function (_, v) {
      s.bands.forEach(function (_, k) {
        var y = trendValue(s, v, k, mode);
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
    return { lo: lo, hi: hi, step: step };
  }

  // The trend's grid: the levels, the axes' titles, the shift, the days.
  function drawTrendGrid(grid, s, mode, shift, box) {
    for (var t = box.lo; t <= box.hi; t += box.step) {
      svgElement('line', { x1: box.L, x2: box.W - box.R, y1: box.y(t), y2: box.y(t),
        'class': t === 0 && mode === 'change' ? 'zero' : 'g' }, grid);
      svgElement('text', { x: box.L - 6, y: box.y(t) + 4, 'class': 'yl' }, grid, String(t));
    }
    svgElement('text', { x: 4, y: 13, 'class': 'at' }, grid,
               mode === 'level' ? 'A+B level (dB)' : 'change since baseline (dB)');
    svgElement('text', { x: (box.L + box.W - box.R) / 2, y: box.H - 4, 'class': 'xl' }, grid, 'days since the baseline');
    if (mode === 'change') {
      svgElement('line', { x1: box.L, x2: box.W - box.R, y1: box.y(-shift), y2: box.y(-shift), 'class': 'shift' },
                 grid);
      svgElement('text', { x: box.W - box.R + 4, y: box.y(-shift) + 4, 'class': 'sl' }, grid, '\u2212' + shift + ' dB');
    }
    // The days of the visits, a label each where there is room.
    var lastLabel = -1e9;
    s.days.forEach(function (d) {
      if (box.x(d) - lastLabel < 26)
        return;
      lastLabel = box.x(d);
      svgElement('text', { x: box.x(d), y: box.H - box.B + 14, 'class': 'xl' }, grid, String(d));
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
      svgElement('line', { x1: box.x(s.days[v]), x2: box.x(s.days[v]), y1: box.T - 4, y2: box.H - box.B,
        'class': 'v ' + what }, grid);
      svgElement('text', { x: box.x(s.days[v]), y: box.T - 8, 'class': 'vl ' + what }, grid, what);
    });
  }

  // Each band: its line through the recordings that measured it, a point
  // per recording (larger, and ringed, where flagged), its label at its
  // end (the labels moved apart where the ends meet).
  function drawTrendBands(plot, s, mode, box) {
    var ends = [];
    s.bands.forEach(function (label, k) {
      var colour = TREND_COLOURS[k % TREND_COLOURS.length];
      var d = '', pen = false, end = null;
      s.apb.forEach(function (_, v) {
        var val = trendValue(s, v, k, mode);
        if (!isFinite(val)) {
          pen = false;
          return;
        }
        d += (pen ? 'L' : 'M') + box.x(s.days[v]).toFixed(1) + ' ' + box.y(val).toFixed(1);
        pen = true;
        end = [box.x(s.days[v]), box.y(val)];
      });
      var g = svgElement('g', { 'class': 'band', 'data-k': k }, plot);
      svgElement('path', { d: d, stroke: colour, 'class': k === 0 ? 'line all' : 'line' }, g);
      s.apb.forEach(function (_, v) {
        var val = trendValue(s, v, k, mode);
        if (!isFinite(val))
          return;
        var f = s.flags[v][k];
        var p = svgElement('circle', {
          cx: box.x(s.days[v]), cy: box.y(val), r: f === 'l' || f === 'd' ? 5.5 : 3.2, fill: colour,
          'class': 'pt' + (f === 'l' ? ' lost' : f === 'd' ? ' drop' : ''), 'data-v': v
        }, g);
        svgElement('title', {}, p, 'visit ' + s.visit[v] + ', day ' + s.days[v] + ': ' + label +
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
      svgElement('text', { x: e.x, y: e.y, fill: e.colour, 'class': 'bl' }, e.g, e.text);
    });
  }

  // The trend of an ear's series s, as levels or changes, into plot.
  function drawTrend(plot, s, mode, shift) {
    while (plot.firstChild)
      plot.removeChild(plot.firstChild);
    var box = trendScale(s, mode, shift);
    box.W = Number(plot.getAttribute('width'));
    box.H = Number(plot.getAttribute('height'));
    box.L = 52;
    box.R = 64;
    box.T = 40;
    box.B = 36;
    var most = Math.max.apply(null, s.days) || 1;
    box.x = function (d) { return box.L + d / most * (box.W - box.L - box.R); };
    box.y = function (v) { return box.T + (box.hi - v) / (box.hi - box.lo) * (box.H - box.T - box.B); };
    drawTrendGrid(svgElement('g', { 'class': 'grid' }, plot), s, mode, shift, box);
    drawTrendBands(plot, s, mode, box);
  }

  // The trend's heading: the ear, the choice of levels or changes, Close.
  function trendHead(line, mode) {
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
    return head;
  }

  // The recording at place i among the table's rows.
  function recordingRow(i) {
    return rows()[i].row;
  }

  // A button per recording of the series: its recording in the pane.
  function visitButtons(s, dateCol) {
    var list = document.createElement('ol');
    list.className = 'visits';
    s.rows.forEach(function (i, v) {
      var r = recordingRow(i);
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
    return list;
  }

  // The ear's recordings in another group: named, each one click from the
  // pane, not drawn.
  function otherButtons(s, dateCol) {
    var other = document.createElement('div');
    other.className = 'others';
    other.appendChild(document.createTextNode(s.others.length === 1 ?
      'Also of this ear, in another group (not drawn: its levels do not compare): ' :
      'Also of this ear, in other groups (not drawn: their levels do not compare): '));
    s.others.forEach(function (i, n) {
      var r = recordingRow(i);
      var b = document.createElement('button');
      b.type = 'button';
      b.dataset.o = n;
      b.textContent = (dateCol ? r.cells[dateCol.i].textContent + ': ' : '') + r.cells[col.file.i].textContent;
      other.appendChild(b);
    });
    return other;
  }

  // The section's state: its elements, the line open (with its trend row
  // and series) and how its trend is drawn.
  function changesSection() {
    var section = document.getElementById('changes');
    var chTable = document.getElementById('ch');
    if (!section || !chTable)
      return null;
    return {
      table: chTable,
      shift: Number(section.dataset.shift),
      onlyChanged: document.getElementById('f-changed'),
      shown: document.getElementById('ch-shown'),
      lines: Array.prototype.slice.call(chTable.tBodies[0].rows),
      dateCol: column('date'),
      opened: null,
      mode: 'level'
    };
  }

  function shutTrend(ch, focus) {
    if (!ch.opened)
      return;
    var line = ch.opened.line;
    ch.opened.trend.remove();
    line.classList.remove('open');
    line.setAttribute('aria-expanded', 'false');
    ch.opened = null;
    if (focus)
      line.focus();
  }

  // The ear's line and as much of its trend as fits in view, the line just
  // below the list's headings, which stay over the rows.
  function scrollToTrend(ch, line, trend) {
    var box = ch.table.parentNode;
    var headings = ch.table.tHead.getBoundingClientRect().height;
    var at = line.getBoundingClientRect().top - box.getBoundingClientRect().top;
    if (at < headings || trend.getBoundingClientRect().bottom > box.getBoundingClientRect().bottom)
      box.scrollTop += at - headings;
  }

  function openTrend(ch, line) {
    shutTrend(ch, false);
    var s = parseSeries(line);
    var trend = document.createElement('tr');
    trend.className = 'trend';
    var td = document.createElement('td');
    td.colSpan = line.cells.length;
    trend.appendChild(td);
    td.appendChild(trendHead(line, ch.mode));
    var plot = document.createElementNS(SVGNS, 'svg');
    plot.setAttribute('class', 'trend-plot');
    plot.setAttribute('width', String(Math.max(480, Math.min(960, line.parentNode.parentNode.clientWidth - 24))));
    plot.setAttribute('height', '300');
    plot.setAttribute('role', 'img');
    plot.setAttribute('aria-label', 'trend of ' + line.cells[0].textContent + ', ' + line.cells[1].textContent +
                      ' ear: ');
    td.appendChild(plot);
    td.appendChild(visitButtons(s, ch.dateCol));
    if (s.others.length)
      td.appendChild(otherButtons(s, ch.dateCol));
    line.after(trend);
    line.classList.add('open');
    line.setAttribute('aria-expanded', 'true');
    ch.opened = { line: line, trend: trend, s: s, plot: plot };
    drawTrend(plot, s, ch.mode, ch.shift);
    scrollToTrend(ch, line, trend);
    trend.addEventListener('change', function (ev) {
      if (ev.target.name === 'trend-mode') {
        ch.mode = ev.target.value;
        drawTrend(plot, s, ch.mode, ch.shift);
      }
    });
    trend.addEventListener('click', function (ev) {
      if (ev.target.closest('.trend-close')) {
        shutTrend(ch, true);
        return;
      }
      var at = ev.target.closest('[data-v]');
      if (at)
        show(recordingRow(s.rows[Number(at.getAttribute('data-v'))]));
      var o = ev.target.closest('[data-o]');
      if (o)
        show(recordingRow(s.others[Number(o.getAttribute('data-o'))]));
    });
  }

  function toggleTrend(ch, line) {
    if (ch.opened && ch.opened.line === line)
      shutTrend(ch, true);
    else
      openTrend(ch, line);
  }

  // "only ears that changed": the lines of the ears flagged at any visit.
  function filterChanged(ch) {
    var only = ch.onlyChanged.checked, n = 0;
    ch.lines.forEach(function (line) {
      var shown = !only || !line.classList.contains('same');
      if (line.hidden === shown)
        line.hidden = !shown;
      if (shown)
        n++;
    });
    ch.shown.textContent = n + ' of ' + ch.lines.length + ' shown';
    if (ch.opened && ch.opened.line.hidden)
      shutTrend(ch, false);
  }

  function changes() {
    var ch = changesSection();
    if (!ch)
      return;
    var body = ch.table.tBodies[0];
    body.addEventListener('click', function (ev) {
      var line = ev.target.closest('tr[data-rows]');
      if (line)
        toggleTrend(ch, line);
    });
    body.addEventListener('keydown', function (ev) {
      var line = ev.target;
      if (line.matches && line.matches('tr[data-rows]') && (ev.key === 'Enter' || ev.key === ' ')) {
        toggleTrend(ch, line);
        ev.preventDefault();
      }
    });
    // Escape closes the pane first (the page's own keys), then the trend.
    document.addEventListener('keydown', function (ev) {
      var t = ev.target;
      if (ev.key !== 'Escape' || !ch.opened || !pane.hidden || t.tagName === 'SELECT' ||
          (t.tagName === 'INPUT' && t.type !== 'radio' && t.type !== 'checkbox'))
        return;
      shutTrend(ch, true);
      ev.preventDefault();
    }, true);
    ch.onlyChanged.addEventListener('change', function () { filterChanged(ch); });
    document.getElementById('ch-controls').addEventListener('submit', function (ev) { ev.preventDefault(); });
    document.getElementById('ch-controls').hidden = false;
    ch.lines.forEach(function (line) {
      line.tabIndex = 0;
      line.setAttribute('aria-expanded', 'false');
    });
    if (ch.onlyChanged.checked)
      filterChanged(ch);
  }
  // --- end of changes since baseline ----------------------------------------
