  // --- changes since baseline ---------------------------------------------
  // Joined into page.js's closure when the program is built (at its
  // marker), so that it reads the table's rows (rows(), column(), col.file)
  // and opens a recording in the pane (show) as the table does.
  //
  // The section "Changes since baseline" (with --changes) lists each ear
  // followed over more than one visit (a date), the ears that changed at
  // any visit first. Opening one (a click, Enter or Space on its line)
  // draws its trend beneath it: each band's A+B level, or its change since
  // the baseline, against the days since the baseline, the baseline and
  // the flagged visits marked, and one band's limit at each visit drawn
  // around the baseline (a point outside it moved by its limit or more);
  // each band's label stands beside the end of its line, in the plot's
  // right margin. Each recording opens in the pane from its point or its
  // button, and so does each of the ear's recordings in another group (not
  // drawn: its levels do not compare). Escape closes the pane first, then
  // the trend. While an ear is open the page prints its record instead of
  // itself: the subject and ear, the rules in force, the trend, the table
  // of visits (per band: level, change, limit, flag) and each visit's
  // figure (from the link of its row in the table of recordings, where it
  // has one).
  //
  // A line carries its recordings' places among the recordings (data-rows),
  // their visits (data-visit) and days (data-days), every band's level,
  // standard error and change limit at each recording (data-apb, data-se,
  // data-lim), each band's retest SD (data-rsd), each band's flag at each
  // recording (data-flags: b, l, d, r or -), its band table (data-table),
  // the bands' labels (data-b) and the places of the ear's recordings in
  // other groups (data-others).
  var SVGNS = 'http://www.w3.org/2000/svg';
  var TREND_COLOURS = ['#222222', '#1f5fbf', '#c62828', '#2e7d32', '#8e24aa', '#ef6c00', '#00838f', '#6d4c41',
    '#ad1457', '#558b2f', '#3949ab', '#9e9d24', '#546e7a'];
  var FLAG_WORDS = { b: 'baseline', l: 'lost', d: 'drop', r: 'rise' };
  // The trend's width in the record (scaled to the printed page's width;
  // on the page it follows the section's); its height leaves each band's
  // label room beside its line.
  var RECORD_WIDTH = 720;

  function trendHeight(s) {
    return Math.max(300, 76 + 22 * s.bands.length);
  }

  // Each recording's figures of each band: recordings by ';', bands by ' '.
  function figures(text) {
    return text.split(';').map(function (v) { return v.split(' ').map(number); });
  }

  // What a line carries of its ear.
  function parseSeries(line) {
    var d = line.dataset;
    return {
      rows: d.rows.split(' ').map(Number),
      visit: d.visit.split(' ').map(Number),
      days: d.days.split(' ').map(Number),
      others: d.others ? d.others.split(' ').map(Number) : [],
      apb: figures(d.apb),
      se: figures(d.se),
      lim: figures(d.lim),
      rsd: d.rsd.split(' ').map(number),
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

  function htmlElement(name, attrs, parent, text) {
    var e = document.createElement(name);
    Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    if (text !== undefined)
      e.textContent = text;
    if (parent)
      parent.appendChild(e);
    return e;
  }

  // What a visit's flags say of it: "lost" when a band was lost, else
  // "drop" when one dropped, else "rise" when one rose, else "baseline" or
  // nothing.
  function visitFlag(flags) {
    return flags.indexOf('l') >= 0 ? 'lost' : flags.indexOf('d') >= 0 ? 'drop' :
      flags.indexOf('r') >= 0 ? 'rise' : flags.indexOf('b') >= 0 ? 'baseline' : '';
  }

  // A figure as the report rounds it (C's "%.1f": the exact value rounded,
  // halves to even), a dash for none. v * 10 is exact for a float.
  function rounded(v) {
    if (!isFinite(v))
      return isNaN(v) ? '\u2013' : v > 0 ? 'inf' : '-inf';
    var x = Math.abs(v) * 10, n = Math.floor(x);
    if (x - n > 0.5 || (x - n === 0.5 && n % 2 === 1))
      n++;
    var negative = v < 0 || Object.is(v, -0);
    return (negative ? '-' : '') + Math.floor(n / 10) + '.' + (n % 10);
  }

  function bandName(label) {
    return label === 'ALL' ? 'ALL' : label + ' kHz';
  }

  // The band whose limit the trend draws first: the first band flagged at
  // the ear's first flagged recording, else ALL.
  function firstFlagged(s) {
    for (var v = 1; v < s.flags.length; v++)
      for (var k = 0; k < s.bands.length; k++)
        if ('ldr'.indexOf(s.flags[v][k]) >= 0)
          return k;
    return 0;
  }

  // The value drawn of band k at recording v: its level, or its change
  // since the baseline (the difference of two floats, rounded to float).
  function trendValue(s, v, k, mode) {
    var a = s.apb[v][k];
    return mode === 'level' ? a : Math.fround(a - s.apb[0][k]);
  }

  // Where band k's limit at recording v lies around the baseline: the
  // baseline's level, or no change.
  function limitAround(s, k, mode) {
    return mode === 'level' ? s.apb[0][k] : 0;
  }

  // The trend's scale of values: whole steps of 5 or 10 dB around every
  // value drawn and every band's limits around the baseline (and, of
  // changes, 0).
  function trendScale(s, mode) {
    var values = [];
    s.apb.forEach(function (_, v) {
      s.bands.forEach(function (_, k) {
        var y = trendValue(s, v, k, mode), at = limitAround(s, k, mode), lim = s.lim[v][k];
        if (isFinite(y))
          values.push(y);
        if (isFinite(at) && isFinite(lim))
          values.push(at - lim, at + lim);
      });
    });
    if (mode === 'change')
      values.push(0);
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

  // The trend's grid: the levels, the axes' titles, the days, the visits
  // marked.
  function drawTrendGrid(grid, s, mode, box) {
    for (var t = box.lo; t <= box.hi; t += box.step) {
      svgElement('line', { x1: box.L, x2: box.W - box.R, y1: box.y(t), y2: box.y(t),
        'class': t === 0 && mode === 'change' ? 'zero' : 'g' }, grid);
      svgElement('text', { x: box.L - 6, y: box.y(t) + 4, 'class': 'yl' }, grid, String(t));
    }
    svgElement('text', { x: 4, y: 13, 'class': 'at' }, grid,
               mode === 'level' ? 'A+B level (dB)' : 'change since baseline (dB)');
    svgElement('text', { x: (box.L + box.W - box.R) / 2, y: box.H - 4, 'class': 'xl' }, grid, 'days since the baseline');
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

  // Band k's limit at each recording, around the baseline: a shaded band
  // from minus to plus the limit, through the recordings that have one.
  function drawLimit(plot, s, k, mode, box) {
    var at = limitAround(s, k, mode), upper = [], lower = [];
    if (!isFinite(at))
      return;
    s.lim.forEach(function (l, v) {
      if (!isFinite(l[k]))
        return;
      upper.push(box.x(s.days[v]).toFixed(1) + ' ' + box.y(at + l[k]).toFixed(1));
      lower.unshift(box.x(s.days[v]).toFixed(1) + ' ' + box.y(at - l[k]).toFixed(1));
    });
    if (!upper.length)
      return;
    var colour = TREND_COLOURS[k % TREND_COLOURS.length];
    var g = svgElement('g', { 'class': 'limit', 'data-k': k }, plot);
    svgElement('path', { d: 'M' + upper.concat(lower).join('L') + 'Z', fill: colour, 'class': 'area' }, g);
    svgElement('path', { d: 'M' + upper.join('L'), stroke: colour, 'class': 'edge' }, g);
    svgElement('path', { d: 'M' + lower.slice().reverse().join('L'), stroke: colour, 'class': 'edge' }, g);
  }

  // The labels' places: each as near its line's end as the others allow,
  // at least gap apart, all between top and bottom.
  function spread(ends, top, bottom, gap) {
    ends.sort(function (a, b) { return a.want - b.want; });
    if (ends.length > 1)
      gap = Math.min(gap, (bottom - top) / (ends.length - 1));
    ends.forEach(function (e, i) {
      e.y = Math.max(e.want, top, i > 0 ? ends[i - 1].y + gap : top);
    });
    for (var i = ends.length - 1; i >= 0; i--)
      ends[i].y = Math.min(ends[i].y, i + 1 < ends.length ? ends[i + 1].y - gap : bottom);
  }

  // Each band: its line through the recordings that measured it, a point
  // per recording (larger, and ringed, where flagged), its label beside the
  // end of its line in the right margin (a leader where the labels had to
  // move apart). The band whose limit is drawn is marked.
  function drawTrendBands(plot, s, mode, box, focus) {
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
      var g = svgElement('g', { 'class': 'band' + (k === focus ? ' focus' : ''), 'data-k': k }, plot);
      svgElement('path', { d: d, stroke: colour, 'class': k === 0 ? 'line all' : 'line' }, g);
      s.apb.forEach(function (_, v) {
        var val = trendValue(s, v, k, mode);
        if (!isFinite(val))
          return;
        var f = s.flags[v][k], word = f === 'b' ? '' : FLAG_WORDS[f] || '';
        var p = svgElement('circle', {
          cx: box.x(s.days[v]), cy: box.y(val), r: word ? 5.5 : 3.2, fill: colour,
          'class': 'pt' + (word ? ' ' + word : ''), 'data-v': v
        }, g);
        svgElement('title', {}, p, 'visit ' + s.visit[v] + ', day ' + s.days[v] + ': ' + bandName(label) + ' ' +
                   rounded(val) + ' dB, limit ' + rounded(s.lim[v][k]) + ' dB' + (word ? ' (' + word + ')' : ''));
      });
      if (end)
        ends.push({ x: end[0], want: end[1], colour: colour, g: g, k: k, text: bandName(label) });
    });
    spread(ends, box.T + 4, box.H - box.B, 13);
    var x = box.W - box.R + 18;
    ends.forEach(function (e) {
      if (Math.abs(e.y - e.want) > 1 || e.x < box.W - box.R - 1)
        svgElement('path', { d: 'M' + (e.x + 6).toFixed(1) + ' ' + e.want.toFixed(1) + 'L' + (x - 3) + ' ' +
                             e.y.toFixed(1), stroke: e.colour, 'class': 'lead' }, e.g);
      svgElement('text', { x: x, y: (e.y + 4).toFixed(1), fill: e.colour, 'class': 'bl', 'data-k': e.k }, e.g,
                 e.text);
    });
  }

  // The trend of an ear's series s, as levels or changes, into plot, with
  // the limit of band focus.
  function drawTrend(plot, s, mode, focus) {
    while (plot.firstChild)
      plot.removeChild(plot.firstChild);
    var box = trendScale(s, mode);
    box.W = Number(plot.getAttribute('width'));
    box.H = Number(plot.getAttribute('height'));
    box.L = 52;
    box.R = 80;
    box.T = 40;
    box.B = 36;
    var most = Math.max.apply(null, s.days) || 1;
    box.x = function (d) { return box.L + d / most * (box.W - box.L - box.R); };
    box.y = function (v) { return box.T + (box.hi - v) / (box.hi - box.lo) * (box.H - box.T - box.B); };
    drawTrendGrid(svgElement('g', { 'class': 'grid' }, plot), s, mode, box);
    drawLimit(plot, s, focus, mode, box);
    drawTrendBands(plot, s, mode, box, focus);
  }

  // What the shaded band is, in words.
  function limitText(s, focus, mode) {
    return 'Shaded: the limit of ' + bandName(s.bands[focus]) + ' at each visit, around ' +
      (mode === 'level' ? 'its baseline level' : 'no change') + ': a point of that band outside it moved by its ' +
      'limit or more. Flagged points are ringed.';
  }

  function trendPlot(s, width, label) {
    var plot = document.createElementNS(SVGNS, 'svg');
    plot.setAttribute('class', 'trend-plot');
    plot.setAttribute('width', String(width));
    plot.setAttribute('height', String(trendHeight(s)));
    plot.setAttribute('viewBox', '0 0 ' + width + ' ' + trendHeight(s));
    plot.setAttribute('role', 'img');
    plot.setAttribute('aria-label', label);
    return plot;
  }

  // The trend's heading: the ear, the choice of levels or changes, Print
  // (the ear's record) and Close.
  function trendHead(line, mode) {
    var head = htmlElement('div', { 'class': 'trend-head' });
    htmlElement('strong', {}, head, line.cells[0].textContent + ', ' + line.cells[1].textContent + ' ear: ');
    [['level', 'A+B level'], ['change', 'change since baseline']].forEach(function (m) {
      var label = htmlElement('label', {}, head);
      var radio = htmlElement('input', { type: 'radio', name: 'trend-mode', value: m[0] }, label);
      radio.checked = mode === m[0];
      label.appendChild(document.createTextNode(' ' + m[1] + ' '));
    });
    htmlElement('button', { type: 'button', 'class': 'trend-print', title: 'Print this ear\u2019s record' }, head,
                'Print record');
    htmlElement('button', { type: 'button', 'class': 'trend-close', title: 'Close (Escape)' }, head, 'Close');
    return head;
  }

  // A button per band: whose limit the trend draws.
  function limitButtons(s, focus) {
    var box = htmlElement('div', { 'class': 'limits' });
    htmlElement('span', {}, box, 'Limit drawn for: ');
    s.bands.forEach(function (label, k) {
      var b = htmlElement('button', { type: 'button', 'data-k': k, 'aria-pressed': String(k === focus) }, box);
      htmlElement('span', { 'class': 'sw', style: 'background:' + TREND_COLOURS[k % TREND_COLOURS.length] }, b);
      b.appendChild(document.createTextNode(label));
    });
    return box;
  }

  // The recording at place i among the table's rows.
  function recordingRow(i) {
    return rows()[i].row;
  }

  function dateOf(ch, i) {
    return ch.dateCol ? recordingRow(i).cells[ch.dateCol.i].textContent : '';
  }

  function fileOf(i) {
    return recordingRow(i).cells[col.file.i].textContent;
  }

  // A button per recording of the series: its recording in the pane.
  function visitButtons(ch, s) {
    var list = htmlElement('ol', { 'class': 'visits' });
    s.rows.forEach(function (i, v) {
      var li = htmlElement('li', {}, list);
      var flag = visitFlag(s.flags[v]);
      var b = htmlElement('button', { type: 'button', 'data-v': v }, li,
                          'visit ' + s.visit[v] + ', ' + dateOf(ch, i) + ', day ' + s.days[v] +
                          (flag ? ' (' + flag + ')' : '') + ': ' + fileOf(i));
      if (flag === 'lost' || flag === 'drop' || flag === 'rise')
        b.classList.add(flag);
    });
    return list;
  }

  // The ear's recordings in another group: named, each one click from the
  // pane, not drawn.
  function otherButtons(ch, s) {
    var other = htmlElement('div', { 'class': 'others' }, null, s.others.length === 1 ?
      'Also of this ear, in another group (not drawn: its levels do not compare): ' :
      'Also of this ear, in other groups (not drawn: their levels do not compare): ');
    s.others.forEach(function (i, n) {
      htmlElement('button', { type: 'button', 'data-o': n }, other,
                  (ch.dateCol ? dateOf(ch, i) + ': ' : '') + fileOf(i));
    });
    return other;
  }

  // --- the ear's record, printed while the ear is open ---------------------
  // The table of visits: per recording its file, then its visit, date and
  // day beside four rows (level, change, limit, flag), a column per band.
  function visitTable(ch, s) {
    var table = htmlElement('table', { 'class': 'rec-visits' });
    htmlElement('caption', {}, table, 'Each recording: per band (kHz), its A+B level, its change since the ' +
                'baseline and the change\u2019s limit (dB), and its flag.');
    var colgroup = htmlElement('colgroup', {}, table);
    ['vis', 'date', 'day', 'what'].forEach(function (c) { htmlElement('col', { 'class': c }, colgroup); });
    s.bands.forEach(function () { htmlElement('col', { 'class': 'band' }, colgroup); });
    var head = htmlElement('tr', {}, htmlElement('thead', {}, table));
    ['visit', 'date', 'day', ''].concat(s.bands).forEach(function (t) { htmlElement('th', { scope: 'col' }, head, t); });
    s.rows.forEach(function (i, v) {
      var body = htmlElement('tbody', {}, table);
      var base = s.flags[v].indexOf('b') >= 0;
      htmlElement('td', { colspan: String(4 + s.bands.length), 'class': 'file' }, htmlElement('tr', {}, body),
                  fileOf(i));
      var lines = [
        ['level', function (k) { return rounded(s.apb[v][k]); }],
        ['change', function (k) { return rounded(trendValue(s, v, k, 'change')); }],
        ['limit', function (k) { return rounded(s.lim[v][k]); }],
        ['flag', function (k) { var f = s.flags[v][k]; return f === 'b' ? '' : FLAG_WORDS[f] || ''; }]
      ];
      lines.forEach(function (what, n) {
        var tr = htmlElement('tr', { 'class': what[0] }, body);
        if (n === 0) {
          var vis = htmlElement('td', { rowspan: '4', 'class': 'vis' }, tr, String(s.visit[v]));
          if (base)
            htmlElement('div', {}, vis, 'baseline');
          htmlElement('td', { rowspan: '4', 'class': 'date' }, tr, dateOf(ch, i));
          htmlElement('td', { rowspan: '4' }, tr, String(s.days[v]));
        }
        htmlElement('th', { scope: 'row' }, tr, what[0]);
        s.bands.forEach(function (_, k) {
          var td = htmlElement('td', {}, tr, what[1](k));
          var f = FLAG_WORDS[s.flags[v][k]];
          if ((n === 1 || n === 3) && (f === 'lost' || f === 'drop' || f === 'rise'))
            td.className = f;
        });
      });
    });
    return table;
  }

  // Each visit's figure, side by side: the image its row of the table of
  // recordings links (none where the row has no figure).
  function visitFigures(ch, s) {
    var box = htmlElement('div', { 'class': 'rec-figs' });
    s.rows.forEach(function (i, v) {
      var link = recordingRow(i).cells[col.file.i].querySelector('a[href]');
      if (!link)
        return;
      var f = htmlElement('figure', {}, box);
      htmlElement('img', { src: link.getAttribute('href'), alt: 'figure of ' + fileOf(i) }, f);
      htmlElement('figcaption', {}, f, 'visit ' + s.visit[v] + ', ' + dateOf(ch, i) + ', day ' + s.days[v] + ': ' +
                  fileOf(i));
    });
    return box.firstChild ? box : null;
  }

  // The record of the ear of line: whose it is, the rules in force, the
  // trend (as the page shows it), the visits and their figures.
  function buildRecord(ch, line, s) {
    var rec = htmlElement('article', { id: 'ch-record', 'aria-hidden': 'true' });
    htmlElement('h1', {}, rec, line.cells[0].textContent + ': ' + line.cells[1].textContent + ' ear');
    var fl = line.cells[8];
    var what = line.cells[2].textContent + '; ' + line.cells[3].textContent + ' visits, ' +
      line.cells[4].textContent + ' to ' + line.cells[5].textContent + ' (' + line.cells[6].textContent + ' days)';
    var course = fl.querySelector('.course');
    htmlElement('p', { 'class': 'rec-what' }, rec, what + (course ? '; ' + course.textContent : '') + '.');
    var rules = document.getElementById('ch-rules').cloneNode(true);
    rules.removeAttribute('id');
    rec.appendChild(rules);
    var retest = document.getElementById('ch-retest');
    if (retest) {
      // The retest SDs of the ear's own band table.
      retest = retest.cloneNode(true);
      retest.removeAttribute('id');
      retest.className = 'rec-retest';
      Array.prototype.slice.call(retest.tBodies).forEach(function (b) {
        if (b.dataset.table !== line.dataset.table)
          b.remove();
      });
      rec.appendChild(retest);
    }
    var plot = trendPlot(s, RECORD_WIDTH, 'trend of ' + line.cells[0].textContent + ', ' + line.cells[1].textContent +
                         ' ear');
    rec.appendChild(plot);
    var note = htmlElement('p', { 'class': 'rec-limit' }, rec);
    rec.appendChild(visitTable(ch, s));
    var figs = visitFigures(ch, s);
    if (figs)
      rec.appendChild(figs);
    document.body.appendChild(rec);
    return { el: rec, plot: plot, note: note };
  }

  // The section's state: its elements, the line open (with its trend row,
  // series and record) and how its trend is drawn.
  function changesSection() {
    var section = document.getElementById('changes');
    var chTable = document.getElementById('ch');
    if (!section || !chTable)
      return null;
    return {
      table: chTable,
      onlyChanged: document.getElementById('f-changed'),
      shown: document.getElementById('ch-shown'),
      lines: Array.prototype.slice.call(chTable.tBodies[0].rows),
      dateCol: column('date'),
      opened: null,
      mode: 'level'
    };
  }

  // Both drawings of the open ear (the trend and its record's), as chosen.
  function redraw(ch) {
    var o = ch.opened;
    drawTrend(o.plot, o.s, ch.mode, o.focus);
    drawTrend(o.record.plot, o.s, ch.mode, o.focus);
    o.note.textContent = limitText(o.s, o.focus, ch.mode);
    o.record.note.textContent = limitText(o.s, o.focus, ch.mode);
    o.trend.querySelectorAll('.limits button').forEach(function (b) {
      b.setAttribute('aria-pressed', String(Number(b.dataset.k) === o.focus));
    });
  }

  function shutTrend(ch, focus) {
    if (!ch.opened)
      return;
    var line = ch.opened.line;
    ch.opened.trend.remove();
    ch.opened.record.el.remove();
    document.documentElement.classList.remove('ch-record');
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
    var trend = htmlElement('tr', { 'class': 'trend' });
    var td = htmlElement('td', { colspan: String(line.cells.length) }, trend);
    td.appendChild(trendHead(line, ch.mode));
    var focus = firstFlagged(s);
    var plot = trendPlot(s, Math.max(480, Math.min(960, line.parentNode.parentNode.clientWidth - 24)),
                         'trend of ' + line.cells[0].textContent + ', ' + line.cells[1].textContent + ' ear');
    td.appendChild(plot);
    var note = htmlElement('p', { 'class': 'limit-note' }, td);
    td.appendChild(limitButtons(s, focus));
    td.appendChild(visitButtons(ch, s));
    if (s.others.length)
      td.appendChild(otherButtons(ch, s));
    line.after(trend);
    line.classList.add('open');
    line.setAttribute('aria-expanded', 'true');
    // The trend's heading stays in view below the list's own headings.
    ch.table.style.setProperty('--ch-head', ch.table.tHead.getBoundingClientRect().height + 'px');
    ch.opened = { line: line, trend: trend, s: s, plot: plot, note: note, focus: focus, record: buildRecord(ch, line, s) };
    document.documentElement.classList.add('ch-record');
    redraw(ch);
    scrollToTrend(ch, line, trend);
    trend.addEventListener('change', function (ev) {
      if (ev.target.name === 'trend-mode') {
        ch.mode = ev.target.value;
        redraw(ch);
      }
    });
    trend.addEventListener('click', function (ev) {
      if (ev.target.closest('.trend-close')) {
        shutTrend(ch, true);
        return;
      }
      if (ev.target.closest('.trend-print')) {
        window.print();
        return;
      }
      var at = ev.target.closest('[data-v]');
      if (at) {
        show(recordingRow(s.rows[Number(at.getAttribute('data-v'))]));
        return;
      }
      var o = ev.target.closest('[data-o]');
      if (o) {
        show(recordingRow(s.others[Number(o.getAttribute('data-o'))]));
        return;
      }
      // A band's button, label or line: its limit drawn.
      var k = ev.target.closest('[data-k]');
      if (k) {
        ch.opened.focus = Number(k.getAttribute('data-k'));
        redraw(ch);
      }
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
