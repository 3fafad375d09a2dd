// The line icons on a 24 x 24 grid: stroked paths and circles, a few filled shapes.

export interface IconPart {
  /** Path data; absent for a circle. */
  readonly d?: string;
  /** Circle centre and radius. */
  readonly c?: readonly [number, number, number];
  readonly fill?: boolean;
  readonly dim?: boolean;
}

const s = (...paths: string[]): IconPart[] => paths.map((d) => ({ d }));
const f = (...paths: string[]): IconPart[] => paths.map((d) => ({ d, fill: true }));
const c = (cx: number, cy: number, r: number): IconPart => ({ c: [cx, cy, r] });

const HANDSET = 'M5 4h4l2 5-2.5 1.5a11 11 0 0 0 5 5L15 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 6a2 2 0 0 1 2-2z';
const WALLET = 'M4 7h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a1 1 0 0 1-1-1V7zM4 7l11-3v3M16 13.5h1';

export const ICONS: Readonly<Record<string, readonly IconPart[]>> = {
  archive: s('M3 5h18v4H3zM5 9v10h14V9M10 13h4'),
  'bell-off': s('M6 16v-5a6 6 0 0 1 9.5-4.9M18 11v5l2 2H8M10 21h4M3 3l18 18'),
  'birthday-cake': f('M4 13a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2v7H4zM11 5.5a1 1 0 0 1 2 0V10h-2zM12 1.5l1.2 2a1.2 1.2 0 1 1-2.4 0z'),
  bell: s('M6 16v-5a6 6 0 0 1 12 0v5l2 2H4zM10 21h4'),
  chat: s('M4 5h16v11H9l-5 4z'),
  'chat-dots': [...s('M4 5h16v11H9l-5 4z'), ...s('M8.5 10.5h.01M12 10.5h.01M15.5 10.5h.01')],
  check: s('M5 12.5l4.5 4.5L19 7.5'),
  close: s('M6 6l12 12M18 6L6 18'),
  download: s('M12 4v11M7 10l5 5 5-5M5 20h14'),
  delete: s('M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6'),
  edit: s('M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4'),
  devices: s('M3 5h13v10H3zM7 19h5M9.5 15v4M17 9h4v11h-4z'),
  group: [c(9, 8, 3.5), ...s('M2.5 20a6.5 6.5 0 0 1 13 0M15 4.5a3.5 3.5 0 0 1 0 7M18 14a6 6 0 0 1 3.5 6')],
  image: f('M3 5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2zm2 13h14l-4.5-6-3.5 4.5-2.5-3zM8 9.5a1.5 1.5 0 1 0 0-.01z'),
  geo: f('M12 2a7 7 0 0 0-7 7c0 5 7 13 7 13s7-8 7-13a7 7 0 0 0-7-7zm0 4.5a2.5 2.5 0 1 1 0 5 2.5 2.5 0 0 1 0-5z'),
  'file-zip': f('M6 2h8l5 5v13a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2zm3 2v2h2V4zm2 2v2h2V6zm-2 2v2h2V8zm2 2v2h2v-2zm-2 3v4h4v-4z'),
  brush: s('M20 4L10 14M9 13a3 3 0 0 0-3 3c0 2-2 3-3 3 3 2 8 1 9-2a3 3 0 0 0-3-4z'),
  camera: [...s('M3 8a2 2 0 0 1 2-2h2.5L9 4h6l1.5 2H19a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'), c(12, 13, 3.5), ...f('M12 12a1 1 0 1 0 0 2 1 1 0 0 0 0-2z')],
  crop: s('M6 2v16h16M2 6h16v16'),
  loader: s('M12 9v6M9 12h6'),
  text: s('M5 6h14M12 6v13M9 19h6'),
  megaphone: s('M4 10v4h3l8 4V6L7 10zM18 9a4 4 0 0 1 0 6M7 14l1.5 5h2.5l-1-5'),
  more: s('M6 12h.01M12 12h.01M18 12h.01'),
  pin: f('M9 2h6l-1 7 4 4v2h-5v7h-2v-7H6v-2l4-4z'),
  shield: s('M12 3l8 3v6c0 4.5-3.4 8.3-8 9-4.6-.7-8-4.5-8-9V6z'),
  tag: [...s('M3 12V4h8l10 10-8 8z'), c(7.5, 8, 1.5)],
  lock: [...s('M5 11h14v10H5zM8 11V7a4 4 0 0 1 8 0v4'), ...s('M12 15v2')],
  search: [c(11, 11, 6.5), ...s('M16 16l4.5 4.5')],
  phone: s(HANDSET),
  'call-receive': f(HANDSET, 'M14 3h2v4.6l4.3-4.3 1.4 1.4L17.4 9H22v2h-8z'),
  'call-cancel': [{ d: HANDSET, fill: true, dim: true }, ...s('M15 3l6 6M21 3l-6 6')],
  speaker: s('M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 0 1 0 6M18.5 6.5a7.5 7.5 0 0 1 0 11'),
  'speaker-off': s('M4 9h4l5-4v14l-5-4H4zM16.5 9.5l5 5M21.5 9.5l-5 5'),
  settings: [c(12, 12, 3), ...s('M12 2.5l2 2.6 3.2-.6.9 3.1 3 1.4-1.3 3 1.3 3-3 1.4-.9 3.1-3.2-.6-2 2.6-2-2.6-3.2.6-.9-3.1-3-1.4 1.3-3-1.3-3 3-1.4.9-3.1 3.2.6z')],
  'screen-share': s('M3 4h18v12H3zM8 20h8M12 16v4M12 13V7M9 10l3-3 3 3'),
  security: f('M12 2l8 3v6c0 5-3.5 9.5-8 11-4.5-1.5-8-6-8-11V5zm-1 13.5l5.5-5.5-1.4-1.4-4.1 4.1-2.1-2.1-1.4 1.4z'),
  send: s('M21 3L10 14M21 3l-7 18-4-7-7-4z'),
  sparkles: s('M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8zM19 15l.8 2.2L22 18l-2.2.8L19 21l-.8-2.2L16 18l2.2-.8z'),
  hand: s('M8 13V5.5a1.5 1.5 0 0 1 3 0V11M11 4.5a1.5 1.5 0 0 1 3 0V11M14 5.5a1.5 1.5 0 0 1 3 0V12M17 8.5a1.5 1.5 0 0 1 3 0V15a7 7 0 0 1-7 7h-1a7 7 0 0 1-5.6-2.8L4 15.5a1.6 1.6 0 0 1 2.5-2z'),
  mic: s('M9 5a3 3 0 0 1 6 0v6a3 3 0 0 1-6 0zM5 11a7 7 0 0 0 14 0M12 18v3'),
  'mic-off': s('M9 5a3 3 0 0 1 6 0v6a3 3 0 0 1-6 0zM5 11a7 7 0 0 0 14 0M12 18v3M3 3l18 18'),
  music: [...s('M9 18V5l11-2v13'), c(6, 18, 3), c(17, 16, 3)],
  play: f('M7 4.5v15a1 1 0 0 0 1.5.9l12-7.5a1 1 0 0 0 0-1.8l-12-7.5A1 1 0 0 0 7 4.5z'),
  pause: f('M6 4h4v16H6zM14 4h4v16h-4z'),
  plus: s('M12 5v14M5 12h14'),
  poll: s('M5 20V10M12 20V4M19 20v-7'),
  sticker: s('M4 4h16v9l-7 7H4zM13 20v-5a2 2 0 0 1 2-2h5M9 10h.01M15 9h.01M9 14.5c1.5 1 3 1 4.5 0'),
  user: [c(12, 8, 4), ...s('M4 21a8 8 0 0 1 16 0')],
  video: s('M3 7h12v10H3zM15 11l6-4v10l-6-4'),
  wallet: s(WALLET),
  'wallet-send': s(WALLET, 'M19 1v5M16.5 3.5L19 1l2.5 2.5'),
  'wallet-receive': s(WALLET, 'M19 1v5M16.5 3.5L19 6l2.5-2.5'),
  link: s('M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1 1M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1-1'),
  file: s('M6 2h8l5 5v15H6zM14 2v5h5'),
  logout: s('M14 4h5v16h-5M10 8l-4 4 4 4M6 12h10'),
};

/** The loader's turning arc with its arrow head (the still plus is its ICONS entry). */
export const LOADER_ARC = 'M20 12a8 8 0 1 1-2.3-5.7M20 4v4h-4';
