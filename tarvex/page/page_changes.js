  // --- changes since baseline ---------------------------------------------
  // Joined into page.js's closure when the program is built (at its
  // marker), so that it reads the table's recordings (recording(i),
  // column()), shows figures as the table rounds them (figureText) and
  // opens a recording in the pane (showRecording) as the table does.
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
  // figure (from the link of its recording, where it has one).
  //
  // The lines are the page's own, static, inside <noscript id="ch-lines">,
  // which the browser keeps as one text when it runs the script: the
  // script draws into the section's table (#ch) the first LINES_AT_ONCE
  // lines of those shown and more as the reader scrolls the list, each
  // taken from that text by its place (the section's data, #ch-data: from,
  // len, in UTF-16 code units), so that the page holds the elements of the
  // lines read, not of every ear. "only ears that changed" filters the
  // list of the lines' numbers (by their rank). A line's data-s is its
  // number; the data gives per line its recordings' places among the
  // recordings (rows), their visits and days, each band's flag at each
  // recording (b, l, d, r or -), every band's A+B level, change's standard
  // error and change limit at each recording (float32), its band table
  // (its bands' labels and retest SDs) and the places of the ear's
  // recordings in other groups.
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

  // The series of line at: what its trend and record are drawn from.
  function parseSeries(ch, at) {
    var d = ch.data, tab = d.tables[d.t[at]], nb = tab.b.length;
    var r0 = ch.recAt[at], k = ch.recAt[at + 1] - r0, c0 = ch.cellAt[at];
    // The line's figures: k recordings of nb bands, three times over.
    function block(b) {
      var out = [];
      for (var v = 0; v < k; v++)
        out.push(Array.from(ch.values.subarray(3 * c0 + (b * k + v) * nb, 3 * c0 + (b * k + v + 1) * nb)));
      return out;
    }
    var flags = [];
    for (var v = 0; v < k; v++)
      flags.push(d.flags.substr(c0 + v * nb, nb));
    return {
      rows: d.rows.slice(r0, r0 + k),
      visit: d.visit.slice(r0, r0 + k),
      days: d.days.slice(r0, r0 + k),
      others: ch.others[at] || [],
      apb: block(0),
      se: block(1),
      lim: block(2),
      rsd: tab.rsd,
      flags: flags,
      bands: tab.b,
      table: tab.name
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
                   figureText(val) + ' dB, limit ' + figureText(s.lim[v][k]) + ' dB, the change\u2019s SE ' +
                   figureText(s.se[v][k]) + ' dB' + (word ? ' (' + word + ')' : ''));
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

  // Recording i's date and file, as the table of recordings shows them.
  function dateOf(ch, i) {
    return ch.dateCol ? recording(i).text('date') : '';
  }

  function fileOf(i) {
    return recording(i).name;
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
        ['level', function (k) { return figureText(s.apb[v][k]); }],
        ['change', function (k) { return figureText(trendValue(s, v, k, 'change')); }],
        ['limit', function (k) { return figureText(s.lim[v][k]); }],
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

  // Each visit's figure, side by side: the image its recording links
  // (none where it has no figure).
  function visitFigures(ch, s) {
    var box = htmlElement('div', { 'class': 'rec-figs' });
    s.rows.forEach(function (i, v) {
      var href = recording(i).href;
      if (href === null || href === undefined)
        return;
      var f = htmlElement('figure', {}, box);
      htmlElement('img', { src: href, alt: 'figure of ' + fileOf(i) }, f);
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
        if (b.dataset.table !== s.table)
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

  // The section's state: its elements, its data (the lines' places in the
  // noscript's text; per line where its recordings and figures begin), the
  // lines shown (their numbers, in order) and how many of them are drawn,
  // each drawn line's element by its number, the line open (with its trend
  // row, series and record) and how its trend is drawn.
  function changesSection() {
    var section = document.getElementById('changes');
    var chTable = document.getElementById('ch');
    var dataEl = document.getElementById('ch-data');
    var source = document.getElementById('ch-lines');
    if (!section || !chTable || !dataEl || !source)
      return null;
    var d = JSON.parse(dataEl.textContent);
    dataEl.textContent = '';
    var n = d.len.length;
    // Where each line, its recordings and its cells (a recording's band)
    // begin.
    var lineAt = new Float64Array(n + 1), recAt = new Uint32Array(n + 1), cellAt = new Float64Array(n + 1);
    lineAt[0] = d.from;
    for (var i = 0; i < n; i++) {
      lineAt[i + 1] = lineAt[i] + d.len[i];
      recAt[i + 1] = recAt[i] + d.k[i];
      cellAt[i + 1] = cellAt[i] + d.k[i] * d.tables[d.t[i]].b.length;
    }
    var others = {};
    d.others.forEach(function (o) { others[o[0]] = o.slice(1); });
    var values = float32s(d.v);
    d.v = null;
    // The noscript's content: the browser that runs the script keeps it as
    // text (in pieces), the lines one after another; the page's own copy
    // is then no longer needed.
    var text = source.textContent;
    source.textContent = '';
    var all = [];
    for (var j = 0; j < n; j++)
      all.push(j);
    return {
      table: chTable,
      body: chTable.tBodies[0],
      box: document.getElementById('ch-list'),
      onlyChanged: document.getElementById('f-changed'),
      shown: document.getElementById('ch-shown'),
      data: d,
      text: text,
      lineAt: lineAt,
      recAt: recAt,
      cellAt: cellAt,
      values: values,
      others: others,
      n: n,
      list: all,
      drawn: 0,
      made: new Map(),
      dateCol: column('date'),
      opened: null,
      mode: 'level'
    };
  }

  // The lines drawn at once, and more as the reader nears the end of
  // those drawn.
  var LINES_AT_ONCE = 100;

  // Draws the lines shown up to the upto-th (those before it are drawn),
  // each from its static HTML, after those drawn.
  function drawLines(ch, upto) {
    upto = Math.min(upto, ch.list.length);
    if (upto <= ch.drawn)
      return;
    var html = '';
    for (var p = ch.drawn; p < upto; p++)
      html += ch.text.slice(ch.lineAt[ch.list[p]], ch.lineAt[ch.list[p] + 1]);
    var before = ch.body.lastElementChild;
    ch.body.insertAdjacentHTML('beforeend', html);
    for (var tr = before ? before.nextElementSibling : ch.body.firstElementChild; tr; tr = tr.nextElementSibling) {
      tr.tabIndex = 0;
      tr.setAttribute('aria-expanded', 'false');
      ch.made.set(Number(tr.dataset.s), tr);
    }
    ch.drawn = upto;
  }

  // More lines while the list's end is less than two views away (and the
  // list is on the screen at all).
  function drawNeeded(ch) {
    var box = ch.box;
    while (ch.drawn < ch.list.length && box.clientHeight > 0 &&
           box.scrollTop + 3 * box.clientHeight >= box.scrollHeight)
      drawLines(ch, ch.drawn + LINES_AT_ONCE);
  }

  // The lines shown become list (numbers, in order): the lines drawn that
  // begin it stay as they are, the others go (an open ear among them
  // closes).
  function showLines(ch, list) {
    var keep = 0;
    while (keep < ch.drawn && keep < list.length && ch.list[keep] === list[keep])
      keep++;
    for (var p = keep; p < ch.drawn; p++) {
      var tr = ch.made.get(ch.list[p]);
      if (ch.opened && ch.opened.line === tr)
        shutTrend(ch, false);
      tr.remove();
      ch.made.delete(ch.list[p]);
    }
    ch.list = list;
    ch.drawn = keep;
    ch.shown.textContent = list.length + ' of ' + ch.n + ' shown';
    drawLines(ch, LINES_AT_ONCE);
    drawNeeded(ch);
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
    var s = parseSeries(ch, Number(line.dataset.s));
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
        showRecording(s.rows[Number(at.getAttribute('data-v'))]);
        return;
      }
      var o = ev.target.closest('[data-o]');
      if (o) {
        showRecording(s.others[Number(o.getAttribute('data-o'))]);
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

  // "only ears that changed": the lines of the ears flagged at any visit
  // (rank 0 to 3: lost, drop, recovered, rose; 4 is never flagged).
  function filterChanged(ch) {
    var list = [];
    for (var i = 0; i < ch.n; i++)
      if (!ch.onlyChanged.checked || ch.data.rank.charCodeAt(i) !== 52)
        list.push(i);
    showLines(ch, list);
  }

  // Printed with no ear open, the section holds every line shown, up to
  // PRINT_ROWS of them (beyond, the first PRINT_ROWS and a line that says
  // so), drawn for the print and let go after it.
  function printLines(ch, note) {
    var before = -1;
    window.addEventListener('beforeprint', function () {
      if (ch.opened)
        return;
      before = ch.drawn;
      drawLines(ch, PRINT_ROWS);
      note.hidden = ch.list.length <= PRINT_ROWS;
      note.textContent = note.hidden ? '' : 'The section shows ' + ch.list.length + ' ears, more than ' + PRINT_ROWS +
        ': this print holds the first ' + PRINT_ROWS + ' of them (the ears that changed first).';
    });
    window.addEventListener('afterprint', function () {
      note.hidden = true;
      if (before < 0)
        return;
      // The lines drawn for the print go (an open one stays).
      var upto = Math.max(before, ch.opened ? ch.list.indexOf(Number(ch.opened.line.dataset.s)) + 1 : 0);
      for (var p = upto; p < ch.drawn; p++) {
        ch.made.get(ch.list[p]).remove();
        ch.made.delete(ch.list[p]);
      }
      ch.drawn = Math.min(ch.drawn, upto);
      before = -1;
    });
  }

  function changes() {
    var ch = changesSection();
    if (!ch)
      return;
    var body = ch.body;
    body.addEventListener('click', function (ev) {
      var line = ev.target.closest('tr[data-s]');
      if (line)
        toggleTrend(ch, line);
    });
    body.addEventListener('keydown', function (ev) {
      var line = ev.target;
      if (line.matches && line.matches('tr[data-s]') && (ev.key === 'Enter' || ev.key === ' ')) {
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
    // More lines as the list scrolls, or the window grows.
    var pendingLines = false;
    function linesSoon() {
      if (pendingLines)
        return;
      pendingLines = true;
      requestAnimationFrame(function () {
        pendingLines = false;
        drawNeeded(ch);
      });
    }
    ch.box.addEventListener('scroll', linesSoon, { passive: true });
    window.addEventListener('resize', linesSoon);
    var note = htmlElement('p', { id: 'ch-print-note', hidden: '' });
    ch.box.parentNode.insertBefore(note, ch.box);
    printLines(ch, note);
    // The first lines (those the filter shows, where the browser filled
    // it in again on going back to the page).
    filterChanged(ch);
  }
  // --- end of changes since baseline ----------------------------------------
