import { describe, expect, it } from 'vitest';

// Uses, not mentions: log texts may name the socket.
const FORBIDDEN = [
  /__KORVALLIN_IPC__/,
  /\bfetch\s*\(/,
  /\b(globalThis|window|self)\.fetch\b/,
  /\bnew\s+WebSocket\b/,
  /\b(globalThis|window|self)\.WebSocket\b/,
];

const SOURCES = import.meta.glob(['./**/*.ts', './**/*.svelte', '!./**/*.test.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

/** Every module a file imports, as written: static, dynamic and side-effect imports. */
function importsOf(text: string): string[] {
  const found: string[] = [];
  for (const re of [/\bfrom\s+'([^']+)'/g, /\bimport\s*\(\s*'([^']+)'\s*\)/g, /^\s*import\s+'([^']+)'/gm]) {
    for (const m of text.matchAll(re)) found.push(m[1]);
  }
  return found;
}

/** The files (outside `scope`) whose imports break `rule`, as "file -> import". */
function offenders(scope: (path: string) => boolean, rule: (imported: string) => boolean): string[] {
  return Object.entries(SOURCES)
    .filter(([path]) => scope(path))
    .flatMap(([path, text]) => importsOf(text).filter(rule).map((imported) => `${path} -> ${imported}`));
}

const inCore = (path: string) => path.startsWith('./core/');

/** The top folder of a path under src ("./chatlist/ChatRow.svelte" -> "chatlist"); files at the root have none. */
const folderOf = (path: string): string | null => /^\.\/([\w-]+)\//.exec(path)?.[1] ?? null;
const FEATURES = [...new Set(Object.keys(SOURCES).map(folderOf))].filter((f): f is string => f !== null && f !== 'core');

/** An import written in `path`, as the source path it names (without extension). */
function resolved(path: string, imported: string): string {
  const parts = path.split('/').slice(0, -1);
  for (const piece of imported.split('/')) {
    if (piece === '..') parts.pop();
    else if (piece !== '.') parts.push(piece);
  }
  return parts.join('/');
}

/** Each import of one feature by another, as [importer's feature, imported feature, the path imported]. */
const featureImports = Object.entries(SOURCES)
  .filter(([path]) => FEATURES.includes(folderOf(path) ?? ''))
  .flatMap(([path, text]) =>
    importsOf(text)
      .filter((imported) => imported.startsWith('.'))
      .map((imported) => [folderOf(path) as string, resolved(path, imported)] as const)
      .map(([from, target]) => [from, folderOf(`${target}/`) ?? '', target] as const)
      .filter(([from, to]) => to !== from && FEATURES.includes(to)),
  );

describe('import boundaries', () => {
  it('reads the whole source tree', () => {
    expect(Object.keys(SOURCES)).toContain('./core/api/api.ts');
    expect(Object.keys(SOURCES)).toContain('./App.svelte');
    expect(Object.keys(SOURCES)).toContain('./kit/Avatar.svelte');
  });

  it('keeps the host bridge, fetch and WebSocket inside core/transport', () => {
    const found = Object.entries(SOURCES)
      .filter(([path]) => !path.startsWith('./core/transport/'))
      .flatMap(([path, text]) => FORBIDDEN.filter((re) => re.test(text)).map((re) => `${path}: ${re}`));
    expect(found).toEqual([]);
  });

  it('calls and hears the host only through the transport', () => {
    const found = Object.entries(SOURCES)
      .filter(([path]) => !path.startsWith('./core/transport/'))
      .filter(([, text]) => /\b(invokeHostDirect|hostInvoke|hostListen)\b/.test(text))
      .map(([path]) => path);
    expect(found).toEqual([]);
  });

  it('lets nothing but core import the transport', () => {
    expect(offenders((p) => !inCore(p), (imported) => /\/transport(\/|$)/.test(imported))).toEqual([]);
  });

  it('keeps the kit presentational: it imports no core', () => {
    expect(offenders((p) => p.startsWith('./kit/'), (imported) => /(^|\/)core(\/|$)/.test(imported))).toEqual([]);
  });

  it('lets the shell and the screens reach core only through a domain face', () => {
    expect(offenders((p) => !inCore(p), (imported) => /(^|\/)core\/[\w-]+\/./.test(imported))).toEqual([]);
  });

  it('lets one feature use another only through its face', () => {
    expect(FEATURES).toEqual(expect.arrayContaining(['chatlist', 'composer', 'conversation', 'media', 'music', 'signin']));
    for (const feature of FEATURES) expect(Object.keys(SOURCES)).toContain(`./${feature}/index.ts`);
    const reachIns = featureImports.filter(([, to, target]) => target !== `./${to}` && target !== `./${to}/index`);
    expect(reachIns.map(([from, , target]) => `${from} -> ${target}`)).toEqual([]);
  });

  it('leaves no circle between feature folders', () => {
    const uses = new Map<string, Set<string>>();
    for (const [from, to] of featureImports) uses.set(from, (uses.get(from) ?? new Set()).add(to));
    const reaches = (from: string, to: string, seen = new Set<string>()): boolean =>
      [...(uses.get(from) ?? [])].some((next) => next === to || (!seen.has(next) && seen.add(next) && reaches(next, to, seen)));
    expect(FEATURES.filter((feature) => reaches(feature, feature))).toEqual([]);
  });
});

describe('import circles in core', () => {
  /** The core modules a file imports, as source paths. */
  function coreImportsOf(path: string): string[] {
    return importsOf(SOURCES[path])
      .filter((imported) => imported.startsWith('.'))
      .map((imported) => `.${new URL(imported, `file:///${path.slice(2)}`).pathname}`)
      .flatMap((base) => [base, `${base}.ts`, `${base}/index.ts`].filter((p) => p in SOURCES && inCore(p)).slice(0, 1));
  }

  function reachesItself(start: string): boolean {
    const seen = new Set<string>();
    const next = coreImportsOf(start);
    for (let p = next.pop(); p !== undefined; p = next.pop()) {
      if (p === start) return true;
      if (seen.has(p)) continue;
      seen.add(p);
      next.push(...coreImportsOf(p));
    }
    return false;
  }

  it('has none through the session, realtime and notification domains', () => {
    const modules = Object.keys(SOURCES).filter((p) => /^\.\/core\/(session|realtime|notifications)\//.test(p));
    expect(modules).toContain('./core/session/session.ts');
    expect(modules.filter(reachesItself)).toEqual([]);
  });
});

describe('one place tells desktop from web', () => {
  const outside = (allowed: (path: string) => boolean, re: RegExp) =>
    Object.entries(SOURCES)
      .filter(([path]) => !allowed(path) && re.test(SOURCES[path]))
      .map(([path]) => path);

  it('leaves the question whether the host bridge exists to the transport', () => {
    expect(outside((p) => p.startsWith('./core/transport/'), /\b(hasHostBridge|hostBridgeComplete)\b/)).toEqual([]);
  });

  it("reads the transport's kind in one platform function", () => {
    const reader = (p: string) => p.startsWith('./core/transport/') || p === './core/platform/platform.ts';
    expect(outside(reader, /currentTransport\(\)\s*\.kind\b/)).toEqual([]);
  });
});
