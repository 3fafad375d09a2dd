// Route name -> its screen: a title for the header and a lazily loaded component. Feature folders add their rows.
import type { Component } from 'svelte';
import type { RouteEntry, RouteName } from './routes';

/** What a screen component receives from the frame. */
export interface ScreenProps {
  route: RouteEntry;
  showBack: boolean;
  desktopLayout: boolean;
  desktopApp: boolean;
  /** The chat open beside the desktop sidebar. */
  activeChatId?: string;
  /** The desktop sidebar is dragged narrow: lists collapse to avatars. */
  sidebarCompact?: boolean;
}

export interface RouteRow {
  readonly title: string;
  /** The screen, loaded on first use; until a feature builds it, the frame shows its header and an empty body. */
  readonly load?: () => Promise<{ default: Component<ScreenProps> }>;
  /** Routes the frame draws nothing for (the wallet opens over the current screen). */
  readonly blank?: boolean;
}

const rows = new Map<RouteName, RouteRow>();

/** Adds a feature's rows; a route registered twice is a wiring fault and throws at start-up. */
export function registerRoutes(table: Readonly<Partial<Record<RouteName, RouteRow>>>): void {
  for (const [name, row] of Object.entries(table) as Array<[RouteName, RouteRow]>) {
    if (rows.has(name)) throw new Error(`route ${name} registered twice`);
    rows.set(name, row);
  }
}

export const routeRowOf = (name: RouteName): RouteRow | undefined => rows.get(name);

export const routeTitle = (name: RouteName): string => rows.get(name)?.title ?? '';

export const registeredRouteNames = (): readonly RouteName[] => [...rows.keys()];
