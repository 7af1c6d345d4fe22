// Two years of a daily user's records, as drafts for `createItem`: every kind the
// page stores, in the proportions a year of use leaves behind. `now` is the page's
// clock in milliseconds; `total` the number of drafts (about, never more).
const DAY = 86_400_000;
const YEARS_DAYS = 730;

// Shares of the total, by what a record is; transactions take what is left.
const SHARES = Object.freeze({
  schedules: 0.2,
  todos: 0.08,
  goals: 0.025,
  shoppingItems: 0.05,
  shoppingHistory: 0.01,
  statementRows: 0.1,
});

export function yearMix(now, total) {
  const count = (share) => Math.floor(total * share);
  const iso = (ms) => new Date(ms).toISOString();
  const dateOf = (ms) => iso(ms).slice(0, 10);
  // The index-th of `of` instants, spread evenly over the two years up to a week ahead.
  const spread = (index, of) => now + 7 * DAY - Math.floor((index / of) * (YEARS_DAYS + 7) * DAY);
  const list = [];

  const accounts = ['BCA', 'Mandiri', 'GoPay', 'Tunai'].map((name, index) => ({
    id: `mix-account-${index}`, type: 'account', accountKind: index < 2 ? 'bank' : index === 2 ? 'ewallet' : 'cash',
    name, number: index < 2 ? `0812 ${1000 + index} ${7000 + index}` : '', openingBalanceIdr: 2_500_000 * (index + 1),
    logoPreset: ['bca', 'mandiri', 'gopay', 'initial'][index], logoDataUrl: '',
  }));
  list.push(...accounts);
  for (let index = 0; index < 6; index += 1) {
    list.push({
      type: 'installment', title: `Cicilan ${index}`, provider: `Pembiayaan ${index % 3}`, totalIdr: 6_000_000, monthlyIdr: 500_000,
      firstDueDate: dateOf(now - (index * 60 + 30) * DAY), accountId: accounts[index % 2].id, paidIdr: 500_000 * index, paymentsCount: index,
    });
  }
  for (let index = 0; index < 30; index += 1) {
    const ringAt = new Date(now + (index + 1) * 3_600_000);
    list.push({
      type: 'alarm', title: `alarm ${index}`, ringAt: ringAt.toISOString(), enabled: index % 4 !== 3, status: 'scheduled',
      recurrence: index % 2 ? { type: 'daily', hour: ringAt.getHours(), minute: ringAt.getMinutes() } : null,
    });
  }

  const schedules = count(SHARES.schedules);
  for (let index = 0; index < schedules; index += 1) {
    const at = spread(index, schedules);
    list.push({
      type: 'reminder', title: `kegiatan ${index}`, subtitle: index % 3 ? '' : `sub ${index}`, details: index % 5 ? '' : 'siapkan bahan rapat',
      eventAt: iso(at), remindAt: iso(at - 30 * 60_000), durationMinutes: index % 4 ? null : 45,
      recurrence: index % 60 === 0 ? { type: 'monthly', day: 1 + (index % 31) } : null,
      ...(at < now && index % 2 ? { completedOccurrences: [iso(at)], notified: true } : {}),
      sourceText: `kegiatan ${index}`, issues: [],
    });
  }

  const todos = count(SHARES.todos);
  for (let index = 0; index < todos; index += 1) {
    const at = spread(index, todos);
    const done = at < now - DAY || index % 3 === 0;
    list.push({ type: 'todo', title: `tugas ${index}`, day: dateOf(at), done, completedAt: done ? iso(at) : null });
  }

  const goals = count(SHARES.goals);
  for (let index = 0; index < goals; index += 1) {
    const month = dateOf(spread(index, goals)).slice(0, 7);
    list.push({
      type: 'goal', title: `target ${index}`, targetValue: 10 + (index % 20), currentValue: index % 13, unit: 'kali',
      month, dueDate: `${month}-28`, category: 'Kesehatan',
    });
  }

  const histories = count(SHARES.shoppingHistory);
  for (let index = 0; index < histories; index += 1) {
    const at = spread(index, histories);
    const id = `mix-history-${index}`;
    list.push({
      id, type: 'shoppingHistory', title: `Belanja ${index}`, completedAt: iso(at), amountIdr: 150_000 + index, expenseId: null,
      items: [{ title: 'beras', quantity: 1, status: 'bought', actualPriceIdr: 65_000 }, { title: 'minyak', quantity: 2, status: 'bought', actualPriceIdr: 40_000 }],
    });
    list.push({ type: 'reminder', title: 'Belanja', subtitle: `Belanja ${index}`, shoppingHistoryId: id, shoppingPlanId: null, eventAt: iso(at), recurrence: null });
  }
  const plans = 12;
  const planItems = count(SHARES.shoppingItems);
  for (let index = 0; index < plans; index += 1) {
    const id = `mix-plan-${index}`;
    const at = now + (index + 1) * 3 * DAY;
    const reminderId = `mix-plan-schedule-${index}`;
    list.push({
      id, type: 'shoppingPlan', title: `Rencana ${index}`, date: dateOf(at), time: '09:00', budget: 400_000,
      recurrence: index % 2 ? 'monthly' : 'once', seriesId: id, reminderId, repeatDay: 1,
    });
    list.push({ id: reminderId, type: 'reminder', title: 'Belanja', subtitle: `Rencana ${index}`, shoppingPlanId: id, eventAt: iso(at), recurrence: null });
  }
  for (let index = 0; index < planItems; index += 1) {
    list.push({
      type: 'shopping', shoppingPlanId: `mix-plan-${index % plans}`, title: `barang ${index}`, quantity: 1 + (index % 3), unit: 'pcs',
      estimatedPriceIdr: 5_000 + (index % 50) * 1_000, actualPriceIdr: null, status: 'pending', checked: false,
    });
  }

  const categories = ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Lainnya'];
  const statementRows = count(SHARES.statementRows);
  for (let index = 0; index < statementRows; index += 1) {
    list.push({
      type: index % 7 === 0 ? 'income' : 'expense', amountIdr: 10_000 + ((index * 7919) % 900_000), description: `TRSF E-BANKING ${index}`,
      merchant: '', category: categories[index % categories.length], occurredAt: iso(Math.min(now, spread(index, statementRows))),
      account: 'E-statement', sourceText: `TRSF E-BANKING ${index}`, issues: [], importSource: 'local-statement',
    });
  }
  const transactions = Math.max(0, total - list.length);
  for (let index = 0; index < transactions; index += 1) {
    const account = index % 5 === 4 ? null : accounts[index % accounts.length];
    list.push({
      type: index % 9 === 0 ? 'income' : 'expense', amountIdr: 5_000 + ((index * 7919) % 2_000_000), description: `transaksi ${index}`,
      merchant: index % 3 ? `Toko ${index % 40}` : '', category: categories[index % categories.length],
      occurredAt: iso(Math.min(now, spread(index, transactions))), accountId: account?.id ?? '', account: account?.name ?? 'Tunai',
      sourceText: `transaksi ${index}`, issues: [],
    });
  }
  return list.slice(0, total);
}
