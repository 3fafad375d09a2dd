// The sign-in QR code as SVG markup: byte mode, level M, smallest version, 8 units a module, 32-unit quiet zone.
import qrcode from 'qrcode-generator';

export function qrSvgMarkup(content: string): string {
  const qr = qrcode(0, 'M');
  qr.addData(content, 'Byte');
  qr.make();
  return qr.createSvgTag({ cellSize: 8, margin: 32, scalable: true });
}

/** What the phone scans: the server's address, else the app link carrying the token as it came. */
export function qrContent(answer: { token: string; qr_url?: unknown }): string {
  return typeof answer.qr_url === 'string' && answer.qr_url !== ''
    ? answer.qr_url
    : `tarnivelkos://login?token=${answer.token}`;
}
