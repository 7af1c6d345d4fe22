// The finance tab's accounts and installments sections in headless Chromium,
// with 50 accounts, 30 installment plans and 20 000 transactions stored (two
// years, four in five naming an account):
// - the two sections drawn from scratch: their markup from the items, written
//   into the page and laid out (what the tab's first render of them costs);
// - the same markup alone (what a render after a change of the items costs when
//   the sections look the same: unchanged markup keeps its nodes);
// - the whole finance tab on a step of the month control (the same items: the
//   sections are left as they are).
// Prints figures; asserts nothing.
//
//   node bench/finance-accounts.mjs             # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…           # the documents on disk
import { availableParallelism, loadavg } from 'node:os';

import { launchBrowser, startServer } from '../tests/helpers/browser.mjs';
import { fixed, median } from './figures.mjs';
import { openSeededPage } from './seeded-page.mjs';

const ACCOUNTS = 50;
const PLANS = 30;
const TRANSACTIONS = 20_000;
const RUNS = 21;
const DAY = 86_400_000;

// The drafts of the stored items; `now` is the page's clock in milliseconds.
function drafts(now) {
  const kinds = ['bank', 'ewallet', 'cash'];
  const presets = ['bca', 'bri', 'bni', 'mandiri', 'btn', 'gopay', 'dana', 'ovo', 'shopeepay', 'initial'];
  const accounts = Array.from({ length: ACCOUNTS }, (_, index) => ({
    id: `bench-account-${index}`,
    type: 'account',
    accountKind: kinds[index % kinds.length],
    name: `Rekening ${String(index).padStart(2, '0')}`,
    number: index % 3 === 2 ? '' : `0812 ${String(1000 + index)} ${String(7000 + index)}`,
    openingBalanceIdr: 250_000 * (index + 1),
    logoPreset: presets[index % presets.length],
    logoDataUrl: '',
  }));
  const plans = Array.from({ length: PLANS }, (_, index) => {
    const totalIdr = 1_200_000 * (index + 2);
    const monthlyIdr = 600_000;
    const paymentsCount = index % 5 === 0 ? (index + 2) * 2 : index % 7;
    return {
      type: 'installment',
      title: `Cicilan ${index}`,
      provider: index % 4 ? `Pembiayaan ${index % 6}` : '',
      totalIdr,
      monthlyIdr,
      // Days 29 to 31 only in January, whose later months cap them.
      firstDueDate: `${2024 + (index % 3)}-${index % 4 === 3 ? '01' : String(1 + (index % 12)).padStart(2, '0')}-${[5, 15, 28, 31][index % 4]}`,
      accountId: accounts[index % ACCOUNTS].id,
      paidIdr: Math.min(totalIdr, paymentsCount * monthlyIdr),
      paymentsCount,
    };
  });
  const categories = ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Lainnya'];
  const transactions = Array.from({ length: TRANSACTIONS }, (_, index) => {
    const account = index % 5 === 4 ? null : accounts[(index * 7) % ACCOUNTS];
    return {
      type: index % 9 === 0 ? 'income' : 'expense',
      amountIdr: 5_000 + ((index * 7919) % 2_000_000),
      description: `transaksi ${index}`,
      merchant: index % 3 ? `Toko ${index % 40}` : '',
      category: categories[index % categories.length],
      occurredAt: new Date(now - Math.floor((index / TRANSACTIONS) * 730 * DAY)).toISOString(),
      accountId: account?.id ?? '',
      account: account?.name ?? 'Tunai',
      sourceText: `transaksi ${index}`,
    };
  });
  return [...accounts, ...plans, ...transactions];
}

const [browser, server] = await Promise.all([launchBrowser(), startServer({ root: process.env.PILVO_ROOT })]);
try {
  const { context, page } = await openSeededPage(browser, server, drafts);
  await page.click('#tab-finance');
  await page.waitForSelector('#panel-finance:not([hidden])');

  const sections = await page.evaluate(async (runs) => {
    const [{ accountsMarkup, installmentsMarkup }, db] = await Promise.all([import('/account-views.js'), import('/db.js')]);
    const items = await db.listItems();
    const bodies = ['financeAccountsOverview', 'financeInstallmentsOverview']
      .map((id) => document.getElementById(id).querySelector('[data-overview-body]'));
    const markupOnly = [];
    const drawn = [];
    for (let run = 0; run < runs; run += 1) {
      let begin = performance.now();
      accountsMarkup(items);
      installmentsMarkup(items);
      markupOnly.push(performance.now() - begin);
      for (const body of bodies) body.replaceChildren();
      void document.body.offsetHeight;
      begin = performance.now();
      bodies[0].innerHTML = accountsMarkup(items);
      bodies[1].innerHTML = installmentsMarkup(items);
      void document.body.offsetHeight;
      drawn.push(performance.now() - begin);
    }
    return {
      count: items.length,
      rows: [document.querySelectorAll('#financeAccountsOverview .account-row').length, document.querySelectorAll('#financeInstallmentsOverview .installment-row').length],
      markupOnly,
      drawn,
    };
  }, RUNS);

  const steps = await page.evaluate((runs) => {
    const layout = [];
    for (let run = 0; run < runs; run += 1) {
      const button = document.querySelector(`#panel-finance .month-step[data-month-step="${run % 2 ? 1 : -1}"]`);
      const begin = performance.now();
      button.click();
      void document.body.offsetHeight;
      layout.push(performance.now() - begin);
    }
    return layout;
  }, RUNS);
  await context.close();

  console.log(`Chromium ${browser.version()}, ${sections.count} items stored: ${ACCOUNTS} accounts, ${PLANS} plans, ${TRANSACTIONS} transactions`
    + ` (load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores: figures on a busy machine run long)`);
  console.log(`accounts and installments sections drawn (${sections.rows[0]} account rows, ${sections.rows[1]} plan rows), markup, write and layout, ${RUNS} runs: `
    + `median ${fixed(median(sections.drawn))} ms (first ${fixed(sections.drawn[0])} ms, max ${fixed(Math.max(...sections.drawn))} ms)`);
  console.log(`their markup alone (a render after the items change): median ${fixed(median(sections.markupOnly))} ms (first ${fixed(sections.markupOnly[0])} ms)`);
  console.log(`finance tab render on a month step, with layout: median ${fixed(median(steps))} ms (max ${fixed(Math.max(...steps))} ms)`);
} finally {
  await browser.close();
  await server.stop();
}
