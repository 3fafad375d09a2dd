// Mail links from messages are handed to the user's mail program, some of which attach any local
// file that an "attach=" names or read one in for "insert=": a link keeps only the fields a mail may
// be started with, and each value is escaped again so that no ";" or "&" inside it adds another.

const MAIL_FIELDS: ReadonlySet<string> = new Set(['to', 'cc', 'bcc', 'subject', 'body']);
const KEPT = /^[A-Za-z0-9\-._~@,+]$/u;
const HEX = /^[0-9A-Fa-f]{2}$/u;

/** The UTF-8 bytes `text` stands for; a "%" not followed by two hex digits stands for itself. */
function percentDecoded(text: string): number[] {
  const raw = new TextEncoder().encode(text);
  const out: number[] = [];
  for (let i = 0; i < raw.length; i += 1) {
    const hex = String.fromCharCode(raw[i + 1] ?? 0, raw[i + 2] ?? 0);
    if (raw[i] === 0x25 && HEX.test(hex)) {
      out.push(Number.parseInt(hex, 16));
      i += 2;
    } else {
      out.push(raw[i]);
    }
  }
  return out;
}

function percentEncoded(bytes: readonly number[]): string {
  return bytes
    .map((b) => {
      const c = String.fromCharCode(b);
      return b < 0x80 && KEPT.test(c) ? c : `%${b.toString(16).toUpperCase().padStart(2, '0')}`;
    })
    .join('');
}

const reencoded = (text: string) => percentEncoded(percentDecoded(text));

/** `url` with only its mail fields when it is a mailto link; any other link as it is. */
export function withMailFieldsOnly(url: string): string {
  if (!/^mailto:/iu.test(url)) return url;
  const scheme = url.slice(0, 'mailto:'.length);
  const rest = url.slice(scheme.length);
  const query = rest.indexOf('?');
  const addresses = reencoded(query < 0 ? rest : rest.slice(0, query));
  if (query < 0) return scheme + addresses;
  const kept = rest
    .slice(query + 1)
    .split('&')
    .flatMap((pair) => {
      const equals = pair.indexOf('=');
      const name = String.fromCharCode(...percentDecoded(equals < 0 ? pair : pair.slice(0, equals))).toLowerCase();
      return MAIL_FIELDS.has(name) ? [`${name}=${equals < 0 ? '' : reencoded(pair.slice(equals + 1))}`] : [];
    });
  return kept.length > 0 ? `${scheme}${addresses}?${kept.join('&')}` : scheme + addresses;
}
