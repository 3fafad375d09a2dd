// Mail links from messages are handed to the user's mail program, some of which attach any local
// file that an "attach=" or "attachment=" parameter names: a link must never send the user's files.

function namesAFile(pair: string): boolean {
  const name = pair.split('=', 1)[0];
  try {
    return decodeURIComponent(name).trim().toLowerCase().startsWith('attach');
  } catch {
    return true; // a name that does not decode cannot be checked
  }
}

/** `url` without the parameters that name files when it is a mailto link; any other link as it is. */
export function withoutFileParameters(url: string): string {
  if (!/^mailto:/i.test(url)) return url;
  const query = url.indexOf('?');
  if (query < 0) return url;
  const kept = url
    .slice(query + 1)
    .split('&')
    .filter((pair) => !namesAFile(pair));
  return kept.length > 0 ? `${url.slice(0, query)}?${kept.join('&')}` : url.slice(0, query);
}
