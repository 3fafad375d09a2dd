// What the two profile badges share: their properties and their drawn size.

export interface BadgeProps {
  /** Whose subscription the badge names. */
  user?: { readonly username?: string } | null;
  show?: boolean;
  size?: number;
  title?: string;
}

export const badgeSide = (size: number) => Math.round(size * 1.28);
