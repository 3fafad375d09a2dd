// The sign-in QR code as SVG markup: byte mode, level M, smallest version, 8 units a module, 32-unit quiet zone.
import { encode } from 'uqr';

const UNIT = 8;
const QUIET = 32;

/** The content's modules, row by row (true is dark). Bytes, so the encoder stays in byte mode. */
export function qrModules(content: string): boolean[][] {
  return encode(Array.from(new TextEncoder().encode(content)), { ecc: 'M', border: 0 }).data;
}

export function qrSvgMarkup(content: string): string {
  const modules = qrModules(content);
  const side = modules.length * UNIT + QUIET * 2;
  // One rectangle per run of dark modules in a row.
  let path = '';
  modules.forEach((row, y) => {
    for (let x = 0; x < row.length; x += 1) {
      if (!row[x]) continue;
      const start = x;
      while (x + 1 < row.length && row[x + 1]) x += 1;
      const width = (x - start + 1) * UNIT;
      path += `M${QUIET + start * UNIT},${QUIET + y * UNIT}h${width}v${UNIT}h-${width}z`;
    }
  });
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${side} ${side}" shape-rendering="crispEdges">` +
    `<rect width="${side}" height="${side}" fill="#fff"/><path d="${path}" fill="#000"/></svg>`
  );
}

/** What the phone scans: the server's address, else the app link carrying the token as it came. */
export function qrContent(answer: { token: string; qr_url?: unknown }): string {
  return typeof answer.qr_url === 'string' && answer.qr_url !== ''
    ? answer.qr_url
    : `tarnivelkos://login?token=${answer.token}`;
}
