// A small IndexedDB database of one object store, kept apart from the record
// store: for what a device keeps for itself and never synchronises.
//
// One connection per database and page, opened on first use: many small calls
// would otherwise spend more on opening the database than on their work. It is
// let go when another window upgrades the database or the browser closes it,
// and opened again on demand.
export function objectStoreDatabase({ name, version = 1, store, keyPath }) {
  let connection = null;

  function open() {
    if (connection) return connection;
    const opened = new Promise((resolve, reject) => {
      const request = globalThis.indexedDB.open(name, version);
      request.onupgradeneeded = () => request.result.createObjectStore(store, { keyPath });
      request.onsuccess = () => {
        const db = request.result;
        const forget = () => {
          if (connection === opened) connection = null;
        };
        db.onversionchange = () => {
          db.close();
          forget();
        };
        db.onclose = forget;
        resolve(db);
      };
      request.onerror = () => reject(request.error);
    });
    connection = opened;
    opened.catch(() => {
      if (connection === opened) connection = null;
    });
    return opened;
  }

  function transaction(db, mode) {
    try {
      return db.transaction(store, mode);
    } catch (error) {
      // Closed under us (another window's upgrade): the next call opens a fresh connection.
      connection = null;
      throw error;
    }
  }

  // Runs `body(objectStore, setResult)` in one transaction; settles with the result once the
  // transaction has completed, or with its error.
  async function run(mode, body) {
    let tx;
    try {
      tx = transaction(await open(), mode);
    } catch {
      tx = transaction(await open(), mode);
    }
    return new Promise((resolve, reject) => {
      let result;
      tx.oncomplete = () => resolve(result);
      tx.onabort = tx.onerror = () => reject(tx.error);
      body(tx.objectStore(store), (value) => { result = value; });
    });
  }

  return { run };
}
