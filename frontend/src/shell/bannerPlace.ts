// Where a promotional card may sit without covering a composer: the whole bottom of the window, the chat
// list's column on the desktop, or nowhere for now (a pushed phone screen, a chat list too narrow for it).
export type BannerPlace = 'window' | { readonly left: number; readonly width: number; readonly bottom: number } | null;

const RAIL_WIDTH = 64;
const MARGIN = 12;
const NARROWEST_COLUMN = 280;
// Clear of the chat list's bottom row (52 px, 10 px from the edge).
export const ABOVE_LIST_BOTTOM_ROW = 74;

export function promoBannerPlace(desktopLayout: boolean, chatLayout: boolean, tabRoot: boolean, sidebarWidth: number): BannerPlace {
  if (!desktopLayout) return tabRoot ? 'window' : null;
  if (!chatLayout) return 'window';
  return sidebarWidth >= NARROWEST_COLUMN ? { left: RAIL_WIDTH + MARGIN, width: sidebarWidth - 2 * MARGIN, bottom: ABOVE_LIST_BOTTOM_ROW } : null;
}
