// Message text as plain runs, web links and user mentions; there is no other markup.
export type TextToken =
  | { readonly type: 'text'; readonly value: string }
  | { readonly type: 'link'; readonly value: string }
  | { readonly type: 'mention'; readonly value: string; readonly mention: string };

const LINK = /https?:\/\/[^\s<>"')\]]+/giu;
// A mention starts the text or follows a space or a punctuation mark, so "a@b.example" stays an address.
const MENTION = /(?<![\p{L}\p{N}\p{M}_])@[A-Za-z0-9][A-Za-z0-9_.]{2,31}/gu;
const TRAILING = /[.,;:!?]+$/u;

function firstMatch(re: RegExp, text: string, from: number): RegExpExecArray | null {
  re.lastIndex = from;
  return re.exec(text);
}

export function tokenizeText(text: string | null | undefined): TextToken[] {
  const source = text ?? '';
  const tokens: TextToken[] = [];
  let p = 0;
  while (p < source.length) {
    const link = firstMatch(LINK, source, p);
    const mention = firstMatch(MENTION, source, p);
    if (!link && !mention) break;
    const linkValue = link ? link[0].replace(TRAILING, '') : '';
    const useMention = mention !== null && (link === null || mention.index < link.index);
    const start = useMention ? mention.index : link!.index;
    if (start > p) tokens.push({ type: 'text', value: source.slice(p, start) });
    if (useMention) {
      tokens.push({ type: 'mention', value: mention[0], mention: mention[0].slice(1) });
      p = start + mention[0].length;
    } else if (linkValue.length <= 'https://'.length && !/^https?:\/\/./iu.test(linkValue)) {
      // Only punctuation after the scheme: no link at all, the scheme stays plain text.
      tokens.push({ type: 'text', value: link![0] });
      p = start + link![0].length;
    } else {
      tokens.push({ type: 'link', value: linkValue });
      p = start + linkValue.length;
    }
  }
  if (p < source.length) tokens.push({ type: 'text', value: source.slice(p) });
  return mergeText(tokens);
}

/** Neighbouring plain runs join, so a text without links stays one token. */
function mergeText(tokens: TextToken[]): TextToken[] {
  const out: TextToken[] = [];
  for (const t of tokens) {
    const last = out[out.length - 1];
    if (t.type === 'text' && last?.type === 'text') out[out.length - 1] = { type: 'text', value: last.value + t.value };
    else out.push(t);
  }
  return out;
}
