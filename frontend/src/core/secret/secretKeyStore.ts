// Where secret-chat key pairs live: IndexedDB "tarnivelkos-e2ee", store "device-keys", keyed by id.
// Key objects are stored as they are, so a non-extractable private key never exists as bytes.

export interface SecretChatKeyPair {
  readonly id: string;
  readonly privateKey: CryptoKey;
  readonly publicKey: CryptoKey;
}

export interface SecretKeyStore {
  get(id: string): Promise<SecretChatKeyPair | undefined>;
  put(pair: SecretChatKeyPair): Promise<void>;
}

const DB_NAME = 'tarnivelkos-e2ee';
const STORE = 'device-keys';

function openKeyStore(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE, { keyPath: 'id' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('secret key store is blocked'));
  });
}

/** One connection and one transaction per call; the connection closes when the call ends. */
async function withStore<T>(mode: IDBTransactionMode, run: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await openKeyStore();
  try {
    return await new Promise<T>((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const request = run(tx.objectStore(STORE));
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = () => reject(tx.error ?? request.error);
      tx.onabort = () => reject(tx.error ?? new Error('secret key store transaction aborted'));
    });
  } finally {
    db.close();
  }
}

export function openSecretKeyStore(): SecretKeyStore {
  return {
    get: (id) => withStore('readonly', (s) => s.get(id) as IDBRequest<SecretChatKeyPair | undefined>),
    put: async (pair) => {
      await withStore('readwrite', (s) => s.put(pair));
    },
  };
}
