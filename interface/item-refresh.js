// The page's in-memory item list: re-read from the store, and only the newest
// read may publish (a slow older read must not overwrite a newer one).

export function createItemRefresh({ read, publish = () => {} }) {
  let items = [];
  let generation = 0;

  async function refresh() {
    generation += 1;
    const mine = generation;
    const fresh = await read();
    if (mine !== generation) return false;
    items = fresh;
    await publish(items);
    return true;
  }

  return {
    refresh,
    getItems: () => items,
  };
}
