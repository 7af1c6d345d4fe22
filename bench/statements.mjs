// Statement reading figures. Prints figures; asserts nothing.
// - Node: statement rows per second for a 5 000-row CSV export, and reconciling
//   those rows against 20 000 stored items;
// - Chromium: reading the two-page text PDF of the tests (the first read loads
//   the PDF reader), and seconds per screenshot with the Indonesian OCR model
//   (first: the engine, its worker, core and language data load; warm: again in
//   the same page, which starts a fresh worker as every reading does).
//
//   node bench/statements.mjs              # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…      # the interface from disk (vendor files still packed)
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { parseStatementCsv } from '../interface/statement-reader.js';
import { reconcileStatement } from '../interface/statement-reconcile.js';
import { REPOSITORY, launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';
import { drawStatementScreens } from '../tests/helpers/statement-screens.mjs';

const ROWS = 5_000;
const ITEMS = 20_000;
const RUNS = 11;
const DAY = 86_400_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fixed = (value, digits = 1) => value.toFixed(digits);
const pad = (value) => String(value).padStart(2, '0');
const grouped = (value) => Math.round(value).toLocaleString('id-ID');

function timed(run) {
  const begin = performance.now();
  const result = run();
  return { ms: performance.now() - begin, result };
}

// A bank export: preamble, header, rows with Indonesian amounts and a quoted cell now and then.
function statementCsv() {
  const lines = ['\uFEFFRekening;0123456789', 'Periode;01/01/2026 - 31/12/2026', 'Tanggal;Keterangan;Debit;Kredit;Saldo'];
  for (let index = 0; index < ROWS; index += 1) {
    const day = new Date(Date.UTC(2026, 0, 1) + (index % 365) * DAY);
    const amount = `${grouped(5_000 + ((index * 7919) % 2_000_000))},00`;
    const description = index % 10 === 0 ? `"QRIS ""TOKO ${index}""; CABANG ${index % 40}"` : `TRANSFER ${index} KE TOKO ${index % 40}`;
    const income = index % 9 === 0;
    lines.push(`${pad(day.getUTCDate())}/${pad(day.getUTCMonth() + 1)}/${day.getUTCFullYear()};${description};${income ? '' : amount};${income ? amount : ''};1.000.000,00`);
  }
  return lines.join('\r\n');
}

function storedItems(rows) {
  const items = [];
  for (let index = 0; index < ITEMS; index += 1) {
    const row = rows[index % rows.length];
    // A quarter of the rows are stored already; the other items are older spending.
    const recorded = index < rows.length / 4;
    items.push({
      id: `i${index}`,
      kind: 'finance',
      type: recorded ? row.type : 'expense',
      amountIdr: recorded ? row.amountIdr : 1_000 + index,
      description: recorded ? row.description : `lama ${index}`,
      occurredAt: recorded ? `${row.date}T05:00:00.000Z` : new Date(Date.UTC(2024, 0, 1) + (index % 700) * DAY).toISOString(),
    });
  }
  return items;
}

function nodeFigures() {
  process.env.TZ ??= 'Asia/Jakarta';
  const csv = statementCsv();
  const parses = Array.from({ length: RUNS }, () => timed(() => parseStatementCsv(csv)));
  const rows = parses[0].result;
  const parseMs = median(parses.map((run) => run.ms));
  const items = storedItems(rows);
  const reconcileMs = median(Array.from({ length: RUNS }, () => timed(() => reconcileStatement(rows, items)).ms));
  console.log(`CSV of ${rows.length} rows (${fixed(csv.length / 1024, 0)} KiB): ${fixed(parseMs)} ms, ${grouped(rows.length / (parseMs / 1000))} rows/s (Node, median of ${RUNS})`);
  console.log(`reconcileStatement, ${rows.length} rows against ${grouped(items.length)} items: ${fixed(reconcileMs)} ms (Node, median of ${RUNS})`);
}

async function browserFigures() {
  const [browser, server] = await Promise.all([launchBrowser(), startServer({ root: process.env.PILVO_ROOT })]);
  try {
    const { context, page } = await newPage(browser, { viewport: { width: 1280, height: 900 }, timezoneId: 'Asia/Jakarta' });
    await page.goto(server.url);
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);

    const pdf = [...await readFile(path.join(REPOSITORY, 'tests/fixtures/statements/estatement.pdf'))];
    const pdfTimes = await page.evaluate(async (bytes) => {
      const { readStatement } = await import('/statement-reader.js');
      const times = [];
      for (let run = 0; run < 6; run += 1) {
        const file = new File([new Uint8Array(bytes)], 'estatement.pdf', { type: 'application/pdf' });
        const begin = performance.now();
        const rows = await readStatement(file);
        times.push([performance.now() - begin, rows.length]);
      }
      return times;
    }, pdf);
    const warmPdf = median(pdfTimes.slice(1).map(([ms]) => ms));
    console.log(`two-page text PDF (${pdfTimes[0][1]} rows): first ${fixed(pdfTimes[0][0])} ms with the reader loading, then ${fixed(warmPdf)} ms (Chromium, median of ${pdfTimes.length - 1})`);

    await page.evaluate((pictures) => {
      window.benchScreens = pictures.map((data, index) => new File([Uint8Array.from(atob(data), (char) => char.charCodeAt(0))], `mutasi-${index + 1}.png`, { type: 'image/png' }));
    }, await drawStatementScreens(page));
    const ocr = await page.evaluate(async () => {
      const { readStatementScreenshots } = await import('/statement-ocr.js');
      const read = async (files) => {
        const marks = [];
        const begin = performance.now();
        await readStatementScreenshots(files, (done, total, text) => {
          if (/^Membaca gambar \d+ dari \d+…$|^Selesai/.test(text)) marks.push([text, performance.now()]);
        });
        return { total: performance.now() - begin, marks: marks.map(([text, at]) => [text, at - begin]) };
      };
      const first = await read([window.benchScreens[0]]);
      const warm = await read([window.benchScreens[0]]);
      const both = await read(window.benchScreens);
      return { first, warm, both };
    });
    const perImage = (marks) => {
      const starts = marks.filter(([text]) => text.startsWith('Membaca')).map(([, at]) => at);
      const ends = marks.filter(([text]) => text.startsWith('Selesai')).map(([, at]) => at);
      return ends.map((end, index) => (end - starts[index]) / 1000);
    };
    console.log(`OCR, one screenshot (Indonesian LSTM model, Chromium): first ${fixed(ocr.first.total / 1000, 2)} s in all, `
      + `of which ${fixed(perImage(ocr.first.marks)[0], 2)} s recognising; warm ${fixed(ocr.warm.total / 1000, 2)} s in all, `
      + `${fixed(perImage(ocr.warm.marks)[0], 2)} s recognising`);
    console.log(`OCR, two screenshots in one reading: ${fixed(ocr.both.total / 1000, 2)} s in all, per screenshot ${perImage(ocr.both.marks).map((value) => fixed(value, 2)).join(' s and ')} s`);
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
  }
}

nodeFigures();
await browserFigures();
