// Chart markup: the smooth path stays between neighbouring values, the trend chart's
// geometry and labels, the cash-flow axis and bars for empty, single, income-only and
// billion-rupiah months, and the text alternatives with every label escaped.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { axisScale, cashFlowChart, trendChart, trendPath } from '../../interface/charts.js';
import { formatIdr } from '../../interface/formats.js';

const all = (markup, pattern) => [...markup.matchAll(pattern)];
// The text of a visually hidden table as rows of cells.
function tableRows(markup) {
  const table = /<table class="visually-hidden"><caption>(.*?)<\/caption>(.*?)<\/table>/.exec(markup);
  const rows = all(table[2], /<tr>(.*?)<\/tr>/g).map(([, row]) => all(row, /<t[hd][^>]*>(.*?)<\/t[hd]>/g).map(([, cell]) => cell));
  return { caption: table[1], rows };
}

describe('trendPath', () => {
  test('no points draw nothing, one point only moves', () => {
    assert.equal(trendPath([]), '');
    assert.equal(trendPath([{ x: 10, y: 20 }]), 'M10 20');
  });

  // Sampling each cubic segment: the curve never leaves the band of its two end values.
  test('the curve never overshoots between neighbours', () => {
    let state = 7;
    const next = () => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return state / 2 ** 32;
    };
    for (let run = 0; run < 50; run += 1) {
      const points = Array.from({ length: 2 + Math.floor(next() * 12) }, (_, index) => ({ x: index * 40, y: Math.round(next() * 3) * 50 }));
      const path = trendPath(points);
      const segments = all(path, /C([\d.-]+) ([\d.-]+) ([\d.-]+) ([\d.-]+) ([\d.-]+) ([\d.-]+)/g).map((match) => match.slice(1).map(Number));
      assert.equal(segments.length, points.length - 1);
      segments.forEach(([, y1, , y2, , y3], index) => {
        const y0 = points[index].y;
        const low = Math.min(y0, y3) - 0.01;
        const high = Math.max(y0, y3) + 0.01;
        for (let t = 0; t <= 1; t += 0.05) {
          const u = 1 - t;
          const y = u ** 3 * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t ** 3 * y3;
          assert.ok(y >= low && y <= high, `${path} at segment ${index}, t=${t}: ${y}`);
        }
      });
    }
  });
});

describe('trendChart', () => {
  const series = (count, value = (index) => index * 10) => Array.from({ length: count }, (_, index) => ({ label: `${index + 1}`, value: value(index) }));

  test('without data it says so', () => {
    assert.equal(trendChart([], 'Tren'), '<p class="chart-empty">Belum ada data</p>');
    assert.equal(trendChart(series(3), 'Tren', String, false), '<p class="chart-empty">Belum ada data</p>');
  });

  const hitRadii = (markup) => new Set(all(markup, /class="trend-hit" [^>]* r="(\d+)"/g).map(([, radius]) => radius));
  const shownLabels = (markup) => all(markup, /<text class="trend-label"[^>]*>(.*?)<\/text>/g).map(([, label]) => label);

  test('17 points get small hit circles; 11 points label every second one', () => {
    assert.deepEqual(hitRadii(trendChart(series(17), 'Tren')), new Set(['8']));
    const eleven = trendChart(series(11), 'Tren');
    assert.deepEqual(hitRadii(eleven), new Set(['14']));
    assert.deepEqual(shownLabels(eleven), ['1', '3', '5', '7', '9', '11']);
    assert.equal(all(eleven, /<text class="trend-label is-quiet"/g).length, 5);
  });

  test('an all-zero series and a negative one stay inside the box', () => {
    for (const values of [series(5, () => 0), series(6, (index) => (index - 3) * 1_000_000_000), series(1, () => 1_000_000_000)]) {
      const markup = trendChart(values, 'Tren');
      const ys = all(markup, /class="trend-dot" cx="[\d.]+" cy="([\d.-]+)"/g).map(([, y]) => Number(y));
      assert.equal(ys.length, values.length);
      for (const y of ys) assert.ok(y >= 35 && y <= 175, `${y}`);
    }
  });

  test('points are labelled and focusable, the table repeats them, and every label is escaped', () => {
    const markup = trendChart([
      { label: '<b>1</b>', value: 1500, hasTransaction: false },
      { label: 'Sen "2"', value: 250000 },
    ], 'Saldo <harian>', formatIdr);
    assert.equal(all(markup, /<g class="trend-point" tabindex="0" role="img" aria-label="([^"]*)"/g).length, 2);
    assert.match(markup, /aria-label="&lt;b&gt;1&lt;\/b&gt;: Rp\u00a01\.500"/);
    assert.deepEqual(all(markup, /class="trend-dot" [^>]* r="([\d.]+)"/g).map(([, radius]) => radius), ['1.8', '3.5']);
    assert.doesNotMatch(markup, /<b>|<harian>/);
    assert.deepEqual(tableRows(markup), {
      caption: 'Saldo &lt;harian&gt;',
      rows: [['&lt;b&gt;1&lt;/b&gt;', 'Rp\u00a01.500'], ['Sen &quot;2&quot;', 'Rp\u00a0250.000']],
    });
    const ids = new Set(Array.from({ length: 20 }, () => /linearGradient id="(area-[a-z0-9]+)"/.exec(trendChart(series(2), 'T'))[1]));
    assert.equal(ids.size, 20, 'several charts can share a page');
  });
});

describe('cashFlowChart', () => {
  const week = (label, income, expense) => ({ label, income, expense });
  const axis = (markup) => all(/<div class="cash-axis"[^>]*>(.*?)<\/div>/.exec(markup)[1], /<span>(.*?)<\/span>/g).map(([, text]) => text);
  const heights = (markup) => all(markup, /class="cash-bar (income|expense)" style="height: ([\d.]+)%"/g).map(([, type, height]) => `${type} ${height}`);

  test('axis tops', () => {
    const cases = [[740_000, 1_000_000], [180_000, 200_000], [500_000, 500_000], [1, 1], [999, 1000], [1_000, 1_000],
      [1_000_000_000, 1_000_000_000], [1_000_000_001, 2_000_000_000], [9_007_199_254_740_991, 10_000_000_000_000_000]];
    for (const [high, top] of cases) assert.equal(axisScale(high), top, String(high));
  });

  test('no weeks or only zeros: a quiet line', () => {
    for (const weeks of [[], [week('1–7', 0, 0), week('8–14', 0, 0)], null]) {
      assert.equal(cashFlowChart(weeks, formatIdr), '<p class="chart-empty">Belum ada transaksi pada bulan ini.</p>');
    }
  });

  test('one income of 740 000: an axis to Rp 1 jt, Rp 500 rb half-way', () => {
    const markup = cashFlowChart([week('1–7', 740_000, 0), week('8–14', 0, 0), week('15–15', 0, 0)], formatIdr);
    assert.deepEqual(axis(markup).map((text) => text.replace(/\s/g, ' ')), ['Rp 1 jt', 'Rp 500 rb', 'Rp 0']);
    assert.deepEqual(heights(markup), ['income 74', 'expense 0', 'income 0', 'expense 0', 'income 0', 'expense 0']);
    assert.match(markup, /style="--weeks: 3"/);
    assert.match(markup, /Pemasukan <strong>Rp\u00a0740\.000<\/strong>.*Pengeluaran <strong>Rp\u00a00<\/strong>/);
  });

  test('a billion rupiah fits the axis', () => {
    const markup = cashFlowChart([week('1–7', 0, 1_000_000_000), week('8–14', 250_000_000, 999_999_999)], formatIdr);
    assert.deepEqual(axis(markup).map((text) => text.replace(/\s/g, ' ')), ['Rp 1 M', 'Rp 500 jt', 'Rp 0']);
    assert.deepEqual(heights(markup), ['income 0', 'expense 100', 'income 25', 'expense 100']);
  });

  test('each week is focusable and labelled; the table holds the figures; labels are escaped', () => {
    const markup = cashFlowChart([week('1–7', 25_000, 10_000), week('<i>8</i>', 0, 5_000)], formatIdr);
    assert.deepEqual(all(markup, /<div class="cash-week" tabindex="0" role="img" style="--week: (\d)" aria-label="([^"]*)"/g).map((match) => match.slice(1)), [
      ['0', 'Tanggal 1–7. Pemasukan Rp\u00a025.000. Pengeluaran Rp\u00a010.000.'],
      ['1', 'Tanggal &lt;i&gt;8&lt;/i&gt;. Pemasukan Rp\u00a00. Pengeluaran Rp\u00a05.000.'],
    ]);
    assert.match(markup, /<span class="cash-tip" aria-hidden="true"><span>Masuk Rp\u00a025\.000<\/span><span>Keluar Rp\u00a010\.000<\/span><\/span>/);
    assert.doesNotMatch(markup, /<i>/);
    assert.deepEqual(tableRows(markup), {
      caption: 'Pemasukan dan pengeluaran per pekan',
      rows: [
        ['Tanggal', 'Pemasukan', 'Pengeluaran'],
        ['1–7', 'Rp\u00a025.000', 'Rp\u00a010.000'],
        ['&lt;i&gt;8&lt;/i&gt;', 'Rp\u00a00', 'Rp\u00a05.000'],
      ],
    });
  });
});
